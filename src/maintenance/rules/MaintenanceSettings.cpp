#include "maintenance/rules/MaintenanceSettings.h"

#include "settings/LoginCredentials.h"
#include "settings/RegistryStore.h"

namespace pw {

namespace {
const QString OfficeTypeValue = QStringLiteral("OfficeType");
}

OfficeVersion ReadOfficeType()
{
    return ReadRegString(OfficeTypeValue, regkeys::Office).trimmed() == QLatin1String("2") ? OfficeVersion::Office2000
                                                                                           : OfficeVersion::Office97;
}

bool StoreOfficeType(OfficeVersion version)
{
    const QString value = version == OfficeVersion::Office2000 ? QStringLiteral("2") : QStringLiteral("1");
    WriteRegString(OfficeTypeValue, value, regkeys::Office);
    return ReadRegString(OfficeTypeValue, regkeys::Office) == value;
}

CredentialChangeOutcome ChangeLoginCredentials(const QString& userId, const QString& oldPassword,
                                               const QString& newPassword, const QString& newPasswordAgain)
{
    const QString typedUser = userId.trimmed();
    const QString storedUser = ReadLoginUserId().trimmed();
    if (!storedUser.isEmpty() && typedUser != storedUser)
        return {false, QStringLiteral("用户代号错误!")};
    // An id the login box cannot hold could never be typed there again.
    if (storedUser.isEmpty() && typedUser.size() > LoginUserIdMaxLength)
        return {false, QStringLiteral("用户代号最多%1个字符!").arg(LoginUserIdMaxLength)};
    if (!VerifyLoginPassword(oldPassword.trimmed()))
        return {false, QStringLiteral("密码错误!")};
    const QString password = newPasswordAgain.trimmed();
    if (newPassword.trimmed() != password)
        return {false, QStringLiteral("两次密码不一样!")};

    // The store reports nothing; read back so that a store that could not be written is not taken for success.
    // Every store writes a fresh salt, so a written password never reads back as the value it replaced.
    const QString previous = ReadRegString(QStringLiteral("Password"), regkeys::Login);
    StoreLoginCredentials(typedUser, password);
    const QString written = ReadRegString(QStringLiteral("Password"), regkeys::Login);
    if (ReadLoginUserId() != typedUser || written == previous || !IsLoginPasswordHash(written))
        return {false, QStringLiteral("无法保存用户代号和密码!")};
    return {true, {}};
}

}  // namespace pw
