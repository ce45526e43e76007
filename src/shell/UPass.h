#pragma once
// TPassWord: the login dialog shown at the main window's first showing when a user id is stored.
// It returns only after a successful login; a mismatch ("密码错误") or a cancel ends the program.
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace pw {

class TPassWord : public QDialog {
    Q_OBJECT
public:
    explicit TPassWord(QWidget* parent = nullptr);

    QLineEdit* eUserName() const { return m_eUserName; }
    QLineEdit* ePassWord() const { return m_ePassWord; }

public Q_SLOTS:
    void OKClick();
    void NOClick();
    void reject() override;  // Escape and the close box act as "取消"

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    QGroupBox* m_GBFrame;
    QLabel* m_Label1;
    QLineEdit* m_eUserName;
    QLabel* m_Label2;
    QLineEdit* m_ePassWord;
    QPushButton* m_OK;
    QPushButton* m_NO;
};

}  // namespace pw
