/*
 * Gives widget tests a live data set over a real SQLite table, plus helpers that act on a widget
 * as a user would. Constructing an ItemTable creates the file, the table and its rows, then opens
 * dataSet on them; its destructor undoes this in reverse. A test binds its widget to dataSet,
 * calls showAndFocus, then sends input with typeText and key. Those two act on the application's
 * focus widget, so they do nothing until something has the focus.
 */
#pragma once
// A small table in a temporary SQLite file and a DataSet on it, for the widget tests.
#include "TestSql.h"
#include "store/DataSet.h"

#include <QApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>
#include <QWidget>
#include <memory>

namespace uitest {

class ItemTable {
public:
    // rows: Name, Qty, Price, Day
    struct Row {
        QString name;
        QVariant qty;
        QVariant price;
        QVariant day;
    };

    explicit ItemTable(const QList<Row>& rows = defaultRows())
    {
        // Qt keeps connections in a process-wide registry by name, so a fresh name lets several
        // tables exist at once without replacing each other's connection.
        connection_ = QStringLiteral("ui_") + QUuid::createUuid().toString(QUuid::Id128);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
        db.setDatabaseName(dir_.filePath(QStringLiteral("ui.db")));
        if (!db.open())
            qFatal("cannot open the test database");
        pwtest::exec(
            db, QStringLiteral("CREATE TABLE TItem(ID INTEGER PRIMARY KEY AUTOINCREMENT, "
                               "Name VARCHAR(10) COLLATE NOCASE, Qty REAL, Price REAL, Day INTEGER, Done BOOLEAN)"));
        // ID is left to AUTOINCREMENT, so the default rows a, b, c get 1, 2, 3; Done starts as 0.
        for (const Row& r : rows) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("INSERT INTO TItem(Name, Qty, Price, Day, Done) VALUES(?,?,?,?,0)"));
            q.addBindValue(r.name);
            q.addBindValue(r.qty);
            q.addBindValue(r.price);
            q.addBindValue(r.day);
            if (!q.exec())
                qFatal("insert failed: %s", qPrintable(q.lastError().text()));
        }
        dataSet = std::make_unique<pw::DataSet>(db);
        dataSet->setTable(QStringLiteral("TItem"), QStringLiteral("ID"), {}, {}, QStringLiteral("ID"));
        if (!dataSet->open())
            qFatal("open failed: %s", qPrintable(dataSet->lastError()));
        // SQLite does not enforce the 10 in VARCHAR(10), so the limit is repeated on the field.
        dataSet->field(QStringLiteral("Name")).maxLength = 10;
        dataSet->field(QStringLiteral("Name")).label = QStringLiteral("名称");
        dataSet->field(QStringLiteral("Qty")).displayFormat = QStringLiteral("0.0");
        dataSet->field(QStringLiteral("ID")).visible = false;
        dataSet->field(QStringLiteral("ID")).readOnly = true;
    }

    ~ItemTable()
    {
        // The data set goes first because Qt warns about a connection removed while still in use.
        // Passing false fetches the connection without reopening it. dir_ is destroyed after this
        // body, when the file is already closed.
        dataSet.reset();
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }

    static QList<Row> defaultRows()
    {
        return {{QStringLiteral("a"), 1.5, 2.25, 1},
                {QStringLiteral("b"), 2.0, 3.5, 2},
                {QStringLiteral("c"), 3.25, 1.0, 3}};
    }

    QSqlDatabase db() const { return QSqlDatabase::database(connection_, false); }

    std::unique_ptr<pw::DataSet> dataSet;

private:
    QTemporaryDir dir_;
    QString connection_;
};

// Shows the widget, gives its window the focus and waits until it is exposed.
inline bool showAndFocus(QWidget* w, QWidget* focus = nullptr)
{
    w->show();
    QApplication::setActiveWindow(w->window());
    if (!QTest::qWaitForWindowExposed(w))
        return false;
    (focus ? focus : w)->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    return true;
}

// Types text into whatever widget has the focus, one key at a time (the first key may open an editor).
inline void typeText(const QString& text)
{
    for (QChar ch : text) {
        // The focus is looked up again for each character, so that later ones reach an editor
        // opened by the first.
        QWidget* target = QApplication::focusWidget();
        if (!target)
            return;
        QTest::keyClicks(target, QString(ch));
    }
}

inline void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (QWidget* target = QApplication::focusWidget())
        QTest::keyClick(target, k, mods);
    // Editors commit on Enter through a queued call.
    QApplication::processEvents();
}

}  // namespace uitest
