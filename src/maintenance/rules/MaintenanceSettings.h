#pragma once
// The two settings the maintenance screen changes: the office version and the login credentials.
#include <QString>

namespace pw {

// The office version: OfficeType "2" is office 2000, anything else (also "1", nothing, unreadable) office 97.
enum class OfficeVersion { Office97, Office2000 };

OfficeVersion ReadOfficeType();
// Writes OfficeType ("2" for office 2000, else "1"), creating the key if needed. False when the value could
// not be written (read back differently).
bool StoreOfficeType(OfficeVersion version);

// The outcome of a credential change. stored: the credentials were written. message: the refusal or failure
// to show; empty after a successful change (the screen confirms it). Safe to run off the GUI thread.
struct CredentialChangeOutcome {
    bool stored = false;
    QString message;
};

// The credential change of the maintenance screen, on the texts of its four boxes (each trimmed):
// the typed user id must equal the stored one when one is stored ("用户代号错误!"), the old password must pass
// VerifyLoginPassword ("密码错误!"), the new password and its repetition must be equal ("两次密码不一样!");
// then the user id and the new password are stored. So the user id can be chosen only while none is stored, and
// at most LoginUserIdMaxLength characters long ("用户代号最多20个字符!"); an empty new password clears the password.
CredentialChangeOutcome ChangeLoginCredentials(const QString& userId, const QString& oldPassword,
                                               const QString& newPassword, const QString& newPasswordAgain);

}  // namespace pw
