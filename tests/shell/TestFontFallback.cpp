// The Chinese office fonts the screens ask for fall back onto installed fonts that carry Chinese glyphs.
#include "TestSupport.h"
#include "ui/core/FontFallback.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRawFont>
#include <QtTest>

// Checks how a requested Chinese font name is mapped to fonts that can draw it, first as a pure
// choice between lists and then on the running machine. The table-driven part passes invented
// lists of installed and Chinese-capable families to ChooseFontSubstitutes(), so its outcome does
// not depend on the machine. The other part installs the substitutions and follows each requested
// name through Qt to the face in use and its glyphs. It needs an application object, which main()
// creates before the tests run.
class TestFontFallback : public QObject {
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QString>("requested");
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QStringList>("chinese");
        QTest::addColumn<QStringList>("expected");

        const QStringList sansOnly = {QStringLiteral("DejaVu Sans"), QStringLiteral("WenQuanYi Micro Hei"),
                                      QStringLiteral("WenQuanYi Micro Hei Mono")};
        const QStringList sansChinese = {QStringLiteral("WenQuanYi Micro Hei Mono"),
                                         QStringLiteral("WenQuanYi Micro Hei")};
        // The monospaced face comes first in the input but last in the expected order. DejaVu Sans
        // is installed but not among the Chinese families, so it is left out.
        QTest::newRow("sans only, monospaced last")
            << QStringLiteral("宋体") << sansOnly << sansChinese
            << QStringList{QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Micro Hei Mono")};

        const QStringList mixed = {QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN"),
                                   QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Some Hand CJK")};
        QTest::newRow("song prefers a serif face")
            << QStringLiteral("宋体") << mixed << mixed
            << QStringList{QStringLiteral("AR PL UMing CN"), QStringLiteral("AR PL UKai CN"),
                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Some Hand CJK")};
        QTest::newRow("kai prefers a brush face")
            << QStringLiteral("楷体_GB2312") << mixed << mixed
            << QStringList{QStringLiteral("AR PL UKai CN"), QStringLiteral("AR PL UMing CN"),
                           QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Some Hand CJK")};
        // Noto Sans CJK SC is installed, but the Chinese list is empty. The name alone does not
        // qualify a face.
        QTest::newRow("a known face without Chinese is not chosen")
            << QStringLiteral("隶书") << QStringList{QStringLiteral("Noto Sans CJK SC")} << QStringList{}
            << QStringList{};
        QTest::newRow("the real font installed: left alone")
            << QStringLiteral("隶书") << (mixed + QStringList{QStringLiteral("隶书")}) << mixed << QStringList{};
    }

    void choice()
    {
        QFETCH(QString, requested);
        QFETCH(QStringList, installed);
        QFETCH(QStringList, chinese);
        QFETCH(QStringList, expected);
        QCOMPARE(pw::ChooseFontSubstitutes(requested, installed, chinese), expected);
    }

    // On this machine: every requested name draws Chinese characters after the substitutions.
    void requestedNamesDrawChinese()
    {
        // Without a Chinese font there is nothing to fall back on, so the test is skipped and does
        // not fail.
        if (QFontDatabase::families(QFontDatabase::SimplifiedChinese).isEmpty())
            QSKIP("no font with Chinese glyphs is installed");
        const QStringList substituted = pw::InstallFontSubstitutions();
        const QString sample = QStringLiteral("计件工资月份员工");
        for (const QString& name : pw::RequestedChineseFamilies()) {
            QFont font(name);
            font.setPixelSize(14);
            // A family that is really installed gets no substitutes, so just the names reported as
            // substituted are checked.
            if (substituted.contains(name)) {
                QVERIFY2(!QFont::substitutes(name).isEmpty(), qPrintable(name));
            }
            const QString used = QFontInfo(font).family();
            QVERIFY2(QFontDatabase::writingSystems(used).contains(QFontDatabase::SimplifiedChinese),
                     qPrintable(name + QStringLiteral(" -> ") + used));
            // QRawFont is one physical face, so it shows whether that face has the glyphs, without
            // Qt's silent merging of other fonts.
            const QRawFont raw = QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
            QVERIFY(raw.isValid());
            for (const QChar c : sample)
                QVERIFY2(raw.supportsCharacter(c), qPrintable(name + QStringLiteral(" lacks ") + c));
        }
    }
};

// Written out in place of QTEST_MAIN so that the settings are isolated before the application
// object exists.
int main(int argc, char** argv)
{
    pwtest::isolateSettings();
    QApplication app(argc, argv);
    TestFontFallback t;
    return QTest::qExec(&t, argc, argv);
}

#include "TestFontFallback.moc"
