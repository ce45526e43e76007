// "Info.ini" as installations wrote it: UTF-8 with and without BOM, GBK, garbled, missing, partial.
#include "TestSupport.h"
#include "shell/DisplaySettings.h"
#include "shell/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

using pw::DisplaySettings;

namespace {

// Checks how DisplaySettings reads its texts from "Info.ini" and which defaults step in when the
// file or a key is missing or unreadable. Most tests write chosen bytes into a temporary
// directory, pass that directory to DisplaySettings::read and compare the fields with fixed texts
// or with DisplaySettings::defaults(). Two others go lower, to IniSection parsing and to the
// lookup of the program directory.
const QString kFull = QStringLiteral("; display texts\r\n"
                                     "[Other]\r\n"
                                     "标题=不是这一节\r\n"
                                     "[RightInfo]\r\n"
                                     "标题 = 红星鞋厂计件工资\r\n"
                                     "状态栏=红星鞋厂办公室\r\n"
                                     "软件名称=红星计件\r\n"
                                     "作者=张三\r\n"
                                     "公司主页=www.hongxing.example\r\n"
                                     "软件介绍网址=\"http://hongxing.example/intro\"\r\n"
                                     "公司图标=pics/hx.png\r\n"
                                     "未知键=随便\r\n");

// Has to return void, because QVERIFY leaves its function with a plain return. A failure is still
// recorded against the running test.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray gbk(const QString& text)
{
    // GBK is asked for by name, as it is not among the encodings in Qt's own enumeration.
    QStringEncoder enc("GBK");
    return enc(text);
}

}  // namespace

class TestDisplaySettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodings_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("utf8") << kFull.toUtf8();
        QTest::newRow("utf8-bom") << QByteArray("\xEF\xBB\xBF") + kFull.toUtf8();
        QTest::newRow("gbk") << gbk(kFull);
        // Works on a copy, since replace() changes the string it is called on.
        QTest::newRow("lf-only") << QString(kFull).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8();
    }

    void encodings()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("Info.ini")), bytes);

        const DisplaySettings s = DisplaySettings::read(dir.path());
        // The same key also stands in [Other], earlier in the file, and must not be picked up from
        // there. The blanks around the equals sign are dropped too.
        QCOMPARE(s.title, QStringLiteral("红星鞋厂计件工资"));
        QCOMPARE(s.statusText, QStringLiteral("红星鞋厂办公室"));
        QCOMPARE(s.softwareName, QStringLiteral("红星计件"));
        QCOMPARE(s.author, QStringLiteral("张三"));
        QCOMPARE(s.homePage, QStringLiteral("www.hongxing.example"));
        // The quotes around the value in the file are not part of it.
        QCOMPARE(s.introUrl, QStringLiteral("http://hongxing.example/intro"));
        QCOMPARE(s.logoFile, QStringLiteral("pics/hx.png"));
        // logoFile keeps the text as written, while logoPath joins it to the directory that was
        // read.
        QCOMPARE(s.logoPath, dir.path() + QStringLiteral("/pics/hx.png"));
    }

    // The file as shipped suits a factory that has not edited it: no placeholder address drawn across the
    // main window or offered as a link; a missing file reads the same.
    void shippedFileSuitsAnUneditedFactory()
    {
        const QString shipped = QFINDTESTDATA("../../packaging/Info.ini");
        QVERIFY(!shipped.isEmpty());
        // read() takes the directory, not the file, so the file name is cut off first.
        const DisplaySettings s = DisplaySettings::read(QFileInfo(shipped).absolutePath());
        for (const QString& text : {s.title, s.statusText, s.softwareName, s.author, s.homePage, s.introUrl})
            QVERIFY2(!text.contains(QStringLiteral("example"), Qt::CaseInsensitive), qPrintable(text));
        QVERIFY(s.homePage.isEmpty());
        QVERIFY(s.introUrl.isEmpty());
        QCOMPARE(s.title, QStringLiteral("计件工资管理系统"));
        QCOMPARE(s.logoFile, QStringLiteral("logo.jpg"));
        // The shipped file and the built-in defaults have to agree, so a change to one of these
        // texts must be made in both places.
        const DisplaySettings d = DisplaySettings::defaults();
        QCOMPARE(d.title, s.title);
        QCOMPARE(d.statusText, s.statusText);
        QCOMPARE(d.softwareName, s.softwareName);
        QCOMPARE(d.author, s.author);
        QCOMPARE(d.homePage, s.homePage);
        QCOMPARE(d.introUrl, s.introUrl);
    }

    void missingFileGivesDefaults()
    {
        QTemporaryDir dir;
        // The directory is given with a trailing slash here and without one elsewhere; the logo
        // path below must come out with a single slash either way.
        const DisplaySettings s = DisplaySettings::read(dir.path() + QLatin1Char('/'));
        const DisplaySettings d = DisplaySettings::defaults();
        QVERIFY(s.title.startsWith(QStringLiteral("计件工资管理系统")));
        QCOMPARE(s.softwareName, QStringLiteral("计件工资管理系统"));
        QCOMPARE(s.logoFile, QStringLiteral("logo.jpg"));
        QCOMPARE(s.logoPath, dir.path() + QStringLiteral("/logo.jpg"));
        QCOMPARE(s.statusText, d.statusText);
        QVERIFY(!s.author.isEmpty());
    }

    void missingKeysGiveDefaultsOthersKept()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("Info.ini")),
                   QStringLiteral("[rightinfo]\n作者=李四\n状态栏=\n").toUtf8());
        const DisplaySettings s = DisplaySettings::read(dir.path());
        QCOMPARE(s.author, QStringLiteral("李四"));  // section name without regard to case
        QCOMPARE(s.statusText, QString());           // present but empty stays empty
        QCOMPARE(s.title, DisplaySettings::defaults().title);
        QCOMPARE(s.logoFile, QStringLiteral("logo.jpg"));
    }

    void garbledFilesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data starts with a zero byte, where a plain C string
        // would already end.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x81\x00[RightInfo\x00\x9f=\xff\n", 16);
        QTest::newRow("no section") << QStringLiteral("标题=无节\n").toUtf8();
        // The header lacks its closing bracket, the next line has no key and the last has no
        // equals sign, so none of them may yield a value.
        QTest::newRow("broken header") << QStringLiteral("[RightInfo\n=空键\n标题\n").toUtf8();
        QByteArray junk(4096, '\0');
        // Fixed noise, the same on every run: 7, 138, 13 and so on. As 131 is odd, each stretch of
        // 256 bytes contains every byte value once.
        for (int i = 0; i < junk.size(); ++i)
            junk[i] = char((i * 131 + 7) % 256);
        QTest::newRow("noise") << junk;
    }

    void garbledFilesGiveDefaults()
    {
        QFETCH(QByteArray, bytes);
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("Info.ini")), bytes);
        const DisplaySettings s = DisplaySettings::read(dir.path());
        const DisplaySettings d = DisplaySettings::defaults();
        QCOMPARE(s.title, d.title);
        QCOMPARE(s.softwareName, d.softwareName);
        QCOMPARE(s.logoFile, d.logoFile);
    }

    void duplicateKeyFirstWins()
    {
        // The third entry is commented out with "#", so it neither replaces the value nor adds to
        // the size.
        const pw::IniSection sec = pw::IniSection::parse(QStringLiteral("[RightInfo]\n作者=甲\n作者=乙\n# 作者=丙\n"),
                                                         QStringLiteral("RightInfo"));
        QCOMPARE(sec.value(QStringLiteral("作者")), QStringLiteral("甲"));
        QCOMPARE(sec.size(), 1);
    }

    void programDirectoryFromEnvironment()
    {
        QTemporaryDir dir;
        qputenv("PW_PROGRAM_DIR", dir.path().toUtf8());
        // The variable is set without a trailing slash and the result has one, so callers can
        // append a file name directly.
        QCOMPARE(pw::ProgramDirectory(), dir.path() + QLatin1Char('/'));
        qunsetenv("PW_PROGRAM_DIR");
        // Without the variable the directory depends on where the test runs, so just the closing
        // slash is checked.
        QVERIFY(pw::ProgramDirectory().endsWith(QLatin1Char('/')));
    }
};

QTEST_GUILESS_MAIN(TestDisplaySettings)
#include "TestDisplaySettings.moc"
