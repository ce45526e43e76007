#pragma once
// Driving the master-data screens as a user does: typing (Latin characters as key presses, Chinese ones as
// the input method's committed text), typing into an inspector row, and showing a window active.
#include <QApplication>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QtTest>

#include "ui/RecordInspector.h"

namespace pwtest {

inline void typeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x80) {
            QTest::keyClick(w, c.toLatin1());
        } else {
            QInputMethodEvent ev;
            ev.setCommitString(QString(c));
            QApplication::sendEvent(w, &ev);
        }
    }
}

// Types into an inspector row: the editor gets the focus and its text is selected first, so the typing
// replaces it; empty text clears it.
inline void typeInto(pw::RecordInspector* inspector, const QString& field, const QString& text)
{
    auto* le = qobject_cast<QLineEdit*>(inspector->editor(field));
    QVERIFY(le);
    le->setFocus();
    le->selectAll();
    if (text.isEmpty())
        QTest::keyClick(le, Qt::Key_Delete);
    typeText(le, text);
}

inline void showAndActivate(QWidget* w)
{
    w->show();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
}

}  // namespace pwtest
