#include "shell/UPass.h"

#include "shell/ShellHooks.h"
#include "settings/LoginCredentials.h"
#include "store/Trail.h"
#include "ui/Prompter.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace pw {

TPassWord::TPassWord(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PassWord"));
    setWindowTitle(QStringLiteral("密码设置"));
    // Fixed dialog frame without title-bar buttons, above the other windows.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);
    setModal(true);

    m_GBFrame = new QGroupBox(QStringLiteral("请输入密码"), this);
    m_GBFrame->setObjectName(QStringLiteral("GBFrame"));
    m_Label1 = new QLabel(QStringLiteral("用户："), m_GBFrame);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_eUserName = new QLineEdit(m_GBFrame);
    m_eUserName->setObjectName(QStringLiteral("eUserName"));
    m_eUserName->setMaxLength(pw::LoginUserIdMaxLength);
    m_eUserName->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_Label2 = new QLabel(QStringLiteral("密码："), m_GBFrame);
    m_Label2->setObjectName(QStringLiteral("Label2"));
    m_ePassWord = new QLineEdit(m_GBFrame);
    m_ePassWord->setObjectName(QStringLiteral("ePassWord"));
    // The limit holds for typed and pasted text alike, so at most eight characters reach
    // VerifyLoginPassword.
    m_ePassWord->setMaxLength(8);
    m_ePassWord->setEchoMode(QLineEdit::Password);
    m_ePassWord->setAttribute(Qt::WA_InputMethodEnabled, false);
    m_eUserName->setStyleSheet(QStringLiteral("QLineEdit { background: yellow; }"));
    // The password box shows "*" (code 42) for every character.
    m_ePassWord->setStyleSheet(QStringLiteral("QLineEdit { background: yellow; lineedit-password-character: 42; }"));

    auto* grid = new QGridLayout(m_GBFrame);
    grid->addWidget(m_Label1, 0, 0);
    grid->addWidget(m_eUserName, 0, 1);
    grid->addWidget(m_Label2, 1, 0);
    grid->addWidget(m_ePassWord, 1, 1);

    m_OK = new QPushButton(QStringLiteral("确定"), this);
    m_OK->setObjectName(QStringLiteral("OK"));
    m_OK->setDefault(true);
    m_OK->setAutoDefault(true);
    m_NO = new QPushButton(QStringLiteral("取消"), this);
    m_NO->setObjectName(QStringLiteral("NO"));
    // With auto-default off, Enter still presses the default OK button even while the focus is on
    // this one; Space or a click is needed to cancel.
    m_NO->setAutoDefault(false);
    connect(m_OK, &QPushButton::clicked, this, &TPassWord::OKClick);
    connect(m_NO, &QPushButton::clicked, this, &TPassWord::NOClick);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_OK);
    buttons->addWidget(m_NO);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_GBFrame);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setMinimumWidth(260);
}

void TPassWord::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TPassWord::FormShow()
{
    // A longer id stored by an earlier version is shown whole: cut, it would never match.
    const QString userId = pw::ReadLoginUserId();
    // The limit must be raised before setText, because QLineEdit cuts text to its current maximum.
    // It is worked out afresh at each showing, so it falls back to the constant once the stored id
    // fits.
    m_eUserName->setMaxLength(qMax<int>(pw::LoginUserIdMaxLength, userId.size()));
    m_eUserName->setText(userId);
    m_ePassWord->clear();
    m_ePassWord->setFocus();
}

void TPassWord::OKClick()
{
    const bool sameUser = m_eUserName->text().trimmed() == pw::ReadLoginUserId().trimmed();
    // The password is checked only for the right user; either mismatch gives the same answer. The check is
    // slow on purpose (a second or so): a busy cursor says so. Either answer closes the dialog.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool right = sameUser && pw::VerifyLoginPassword(m_ePassWord->text());
    QApplication::restoreOverrideCursor();
    if (right) {
        m_ePassWord->clear();
        SetTrailLogin(m_eUserName->text().trimmed());  // the trail names who did what from now on
        accept();
        return;
    }
    m_ePassWord->clear();
    pw::Prompter::instance().message(QStringLiteral("密码错误"), {}, pw::Prompter::Icon::Warning);
    QDialog::reject();
    pw::TerminateProgram();
}

void TPassWord::NOClick()
{
    m_ePassWord->clear();
    // The qualified call is essential, since a plain reject() would come back here through the
    // override and recurse without end.
    QDialog::reject();
    pw::TerminateProgram();
}

void TPassWord::reject()
{
    NOClick();
}

}  // namespace pw
