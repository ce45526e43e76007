#pragma once
// What the office sets for the production board: whether it shows money, and how often the full-screen board
// reads the figures again. Values "BoardShowMoney" and "BoardRefreshSeconds" under "\Software\Tarlen\Pay".
namespace pw {

inline constexpr int kBoardRefreshDefault = 30;
inline constexpr int kBoardRefreshMin = 5;
inline constexpr int kBoardRefreshMax = 3600;

bool ReadBoardShowMoney();  // off unless the office turned it on
void StoreBoardShowMoney(bool show);
int ReadBoardRefreshSeconds();  // kBoardRefreshDefault when unset; kept within min and max
void StoreBoardRefreshSeconds(int seconds);

}  // namespace pw
