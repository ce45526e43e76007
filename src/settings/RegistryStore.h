#pragma once
// Registry layer: per-user string and typed values under the key paths of the system's registry
// (WriteRegString / ReadRegString and typed values).
//
// On Windows (unless PW_SETTINGS_DIR is set) the values live in the real registry under HKEY_CURRENT_USER.
// Elsewhere every key path is one INI file under the per-user config folder, named after the key path:
// "\Software\Tarlen\Pay" -> <config>/piecework/registry/software/tarlen/pay.ini (key paths, like registry keys,
// are matched without regard to letter case). When the environment variable PW_SETTINGS_DIR is set, the files go
// under that folder instead (tests set it through pwtest::isolateSettings()).
//
// A key exists when its file exists. Reading never creates a key; writing creates it (CreateRegKey creates an
// empty key, for the keys that reading creates). Typed values keep their type in the file
// the way a .reg file does: a string is stored as it is, an integer or boolean as "dword:xxxxxxxx" (hex). A value
// of another type than the one asked for reads as the caller's default.
#include <QString>

namespace pw {

namespace regkeys {
inline const QString Mostrel = QStringLiteral("\\SOFTWARE\\Tarlen\\Mostrel\\");  // ExeFileName, DataFileName
inline const QString Pay = QStringLiteral("\\Software\\Tarlen\\Pay");            // Year, Month, WindowsType
inline const QString Login = QStringLiteral("\\Software\\Corvane\\Pay");         // UserID, Password
inline const QString Office = QStringLiteral("\\Software\\TarlenCJPay\\Pay");    // OfficeType
}  // namespace regkeys

// Opens the key (creating it when missing) and writes the string. Nothing happens when the key cannot be opened.
void WriteRegString(const QString& name, const QString& value, const QString& keyPath);
// Opens the key without creating it; empty when the key or the value is missing or the value is not a string.
QString ReadRegString(const QString& name, const QString& keyPath);

// Integers as registry DWORDs. A missing value, or one that is not an integer, reads as defaultValue.
int ReadRegInt(const QString& name, const QString& keyPath, int defaultValue);
void WriteRegInt(const QString& name, int value, const QString& keyPath);

// Booleans as DWORDs 0/1 (any non-zero DWORD reads as true). A missing value, or one that is not an integer,
// reads as defaultValue.
bool ReadRegBool(const QString& name, const QString& keyPath, bool defaultValue);
void WriteRegBool(const QString& name, bool value, const QString& keyPath);

// --- beyond plain reading and writing of values -------------------------------------------------------------
bool RegKeyExists(const QString& keyPath);
// Creates the key when missing (no value written). Returns whether the key exists afterwards.
bool CreateRegKey(const QString& keyPath);
bool RegValueExists(const QString& name, const QString& keyPath);
void DeleteRegValue(const QString& name, const QString& keyPath);
// Removes the key with all its values (tests, maintenance).
void DeleteRegKey(const QString& keyPath);
// The folder holding the settings files (empty when the native registry is used).
QString RegistryFolder();
// The settings file of a key path (empty when the native registry is used).
QString RegKeyFilePath(const QString& keyPath);

}  // namespace pw
