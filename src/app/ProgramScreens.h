#pragma once
// Every screen and dialog of the program, registered with the shell before the main window exists; and the
// grid export behind "导入excel". Used by the program and by what starts it the same way (benchmarks, the
// guide's pictures).

namespace pw {

void RegisterProgramScreens();

}  // namespace pw
