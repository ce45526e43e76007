#pragma once
// TAboutBox: product caption, version, author, web address and logo; a click on the second warning line
// (Label6) opens the query console.
#include "shell/DisplaySettings.h"

#include <QDialog>
#include <QLabel>

class QFrame;
class QPushButton;

namespace pw {

// A label that reports clicks and otherwise looks and behaves like any other.
class ClickableLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(const pw::DisplaySettings& settings, QWidget* parent = nullptr);

    static QString VersionText() { return QStringLiteral("版本：3.3"); }
    // True when Image1 shows the logo file rather than the built-in picture.
    bool showsLogoFile() const { return m_logoFromFile; }

public Q_SLOTS:
    void LUrlClick();
    void Label6Click();   // the copyright line: opens the query console
    void Button1Click();  // 确定

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();

    pw::DisplaySettings m_settings;
    bool m_logoFromFile = false;
    QLabel* m_Image1;
    QLabel* m_softCaption;
    QLabel* m_Version;
    QLabel* m_Label1;
    ClickableLabel* m_LUrl;
    QLabel* m_LWrite;
    QFrame* m_Bevel1;
    QLabel* m_Label5;
    ClickableLabel* m_Label6;
    QLabel* m_Label9;
    QPushButton* m_Button1;
};

}  // namespace pw
