#pragma once
// The screens and printouts ask for the Chinese office fonts "宋体", "楷体_GB2312" and "隶书" by name. Where a
// machine lacks them, each name is mapped onto installed fonts that carry Chinese glyphs, so that no text is
// drawn as empty boxes.
#include <QString>
#include <QStringList>

namespace pw {

// The family names the program asks for.
QStringList RequestedChineseFamilies();

// The fonts to use for `requested` when it is not installed, best first, chosen from `installed` (family
// names as the font database lists them) and `chineseCapable` (the installed families that can write
// Simplified Chinese). Empty when `requested` is itself installed or nothing suitable is there.
QStringList ChooseFontSubstitutes(const QString& requested, const QStringList& installed,
                                  const QStringList& chineseCapable);

// Registers the substitutes of every requested family with QFont::insertSubstitutions. Called once at start,
// after the application object exists. Returns the families that got substitutes.
QStringList InstallFontSubstitutions();

}  // namespace pw
