// Qt's own texts in Chinese and dates in the Chinese way, as the program sets them up at start.
#include "shell/Language.h"

#include <QAction>
#include <QDate>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QtTest>
#include <memory>

class TestLanguage : public QObject {
    Q_OBJECT
private slots:
    void qtTextsAndDatesAreChinese()
    {
        const QStringList loaded = pw::InstallChineseLanguage();
        QVERIFY2(!loaded.isEmpty(), "no Chinese catalogue of Qt found (Debian package qt6-translations-l10n)");
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Save);
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QCOMPARE(box.button(QDialogButtonBox::Save)->text(), QStringLiteral("保存"));
        // A line edit's context menu is Qt's too.
        QLineEdit edit;
        std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
        QStringList texts;
        for (QAction* a : menu->actions())
            texts << a->text();
        QVERIFY2(texts.join(QLatin1Char(' ')).contains(QStringLiteral("粘贴")),
                 qPrintable(texts.join(QLatin1Char(' '))));

        QCOMPARE(QLocale().language(), QLocale::Chinese);
        QCOMPARE(QLocale().territory(), QLocale::China);
        const QString longDate = QLocale().toString(QDate(2026, 12, 15), QLocale::LongFormat);
        QVERIFY2(longDate.startsWith(QStringLiteral("2026年12月15日")), qPrintable(longDate));
        // Numbers read and written as before: a point for the decimals.
        QCOMPARE(QLocale().toString(1234.5, 'f', 2), QStringLiteral("1,234.50"));
    }
};

QTEST_MAIN(TestLanguage)
#include "TestLanguage.moc"
