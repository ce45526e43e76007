// Input codes of names: the worked examples, bad input, and the lookup rules on small tables.
#include "masterdata/inputcode/InputCode.h"
#include "masterdata/inputcode/InputCodeCommand.h"
#include "masterdata/inputcode/InputCodeTable.h"

#include <QTest>

#include <iconv.h>

#include <thread>
#include <vector>

using namespace pw;

namespace {

// GBK bytes of a text, independent of the code under test.
QByteArray toGbk(const QString& s)
{
    iconv_t cd = iconv_open("GBK", "UTF-16LE");
    QByteArray in(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
    QByteArray out(s.size() * 2 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        qFatal("fixture text not in GBK");
    out.resize(out.size() - qsizetype(ol));
    return out;
}

// A table from lines written as text; every line gets CR LF.
CodeTable table(const QStringList& lines)
{
    QByteArray bytes;
    for (const QString& l : lines)
        bytes += toGbk(l) + "\r\n";
    return CodeTable(bytes);
}

const QString kBlank = QStringLiteral("  ① ② ③ ④ ");

InputCodes codes(const char* py, const char* wb, const char* pyj, const char* wbj)
{
    return {QString::fromUtf8(py), QString::fromUtf8(wb), QString::fromUtf8(pyj), QString::fromUtf8(wbj)};
}

}  // namespace

namespace QTest {
template <>
char* toString(const InputCodes& c)
{
    return qstrdup(QStringLiteral("py=%1 wb=%2 pyj=%3 wbj=%4").arg(c.py, c.wb, c.pyj, c.wbj).toUtf8().constData());
}
}  // namespace QTest

class TestInputCode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Must stay the first function: the table is loaded by whichever thread comes first.
    void concurrentFirstUse()
    {
        std::vector<InputCodes> got(8);
        std::vector<std::thread> threads;
        for (size_t i = 0; i < got.size(); ++i)
            threads.emplace_back([&got, i] { got[i] = AllInputCodes(QStringLiteral("男式皮鞋")); });
        for (auto& t : threads)
            t.join();
        for (const InputCodes& c : got)
            QCOMPARE(c, codes("NANSHIPIXIE", "LLAAHCAFFF", "NSPX", "LAHA"));
    }

    void shippedTable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<InputCodes>("expected");
        auto row = [](const char* tag, const char* name, InputCodes c) {
            QTest::newRow(tag) << QString::fromUtf8(name) << c;
        };
        row("车间", "车间", codes("CHEJIAN", "LGUJ", "CJ", "LU"));
        row("男式皮鞋", "男式皮鞋", codes("NANSHIPIXIE", "LLAAHCAFFF", "NSPX", "LAHA"));
        row("A款2号", "A款2号", codes("AKUAN2HAO", "AFFI2KGN", "AK2H", "AF2K"));
        row("spaces around and inside", " 鞋 业 ", codes("XIE YE", "AFFF OG", "X Y", "A O"));
        // 邰邰 is DB A2 DB A2: the bytes A2 DB of "③" straddle the two characters and are no marker.
        row("邰", "邰", codes("TAI", "CKB", "T", "C"));
        row("polyphonic: first reading", "乐", codes("LE", "QI", "L", "Q"));
        // A character's lines go by how often each reading is used.
        row("长 reads CHANG", "长筒靴", codes("CHANGTONGXUE", "TATMGKAFWX", "CTX", "TTA"));
        row("调 reads TIAO", "调色", codes("TIAOSE", "YMFQC", "TS", "YQ"));
        row("翟 reads ZHAI", "翟", codes("ZHAI", "NWYF", "Z", "N"));
        row("覃 reads QIN", "覃", codes("QIN", "SJJ", "Q", "S"));
        // A word of the name decides its characters' readings; Wubi stays per character.
        row("word 银行卡", "银行卡", codes("YINHANGKA", "QVETFHHU", "YHK", "QTH"));
        row("word inside a name", "A银行卡2", codes("AYINHANGKA2", "AQVETFHHU2", "AYHK2", "AQTH2"));
        row("word 重量", "重量", codes("ZHONGLIANG", "TGJJG", "ZL", "TJ"));
        row("行 alone", "行", codes("XING", "TF", "X", "T"));
        row("surname only for persons", "曾小明", codes("CENGXIAOMING", "ULIHJE", "CXM", "UIJ"));
        row("traditional form has its own line", "乾", codes("QIAN", "FJT", "Q", "F"));
        row("rare character of GBK", "堃", codes("KUN", "YYFF", "K", "Y"));
        row("empty", "", codes("", "", "", ""));
        row("spaces only", "   ", codes("", "", "", ""));
        row("controls trimmed, inner space kept", "\t\r\n a b\x01", codes("a b", "a b", "a b", "a b"));
        row("ASCII keeps its case", "ab-C?", codes("ab-C?", "ab-C?", "ab-C?", "ab-C?"));
        row("full-width digits and capitals", "１２Ａ", codes("12A", "12A", "12A", "12A"));
        row("Chinese punctuation maps to itself", "鞋，（男）",
            codes("XIE，（NAN）", "AFFF，（LL）", "X，（N）", "A，（L）"));
        row("character in no line adds nothing", "车々间", codes("CHEJIAN", "LGUJ", "CJ", "LU"));
        row("a marker in the name adds nothing", "①车④", codes("CHE", "LG", "C", "L"));
        row("outside GBK becomes ?", "车한间", codes("CHE?JIAN", "LG?UJ", "C?J", "L?U"));
        row("emoji is one ?", "车\xF0\x9F\x98\x80", codes("CHE?", "LG?", "C?", "L?"));
    }

    void shippedTable()
    {
        QFETCH(QString, name);
        QFETCH(InputCodes, expected);
        QCOMPARE(AllInputCodes(name), expected);
        QCOMPARE(InputCode(name, CodeKind::FullPinyin), expected.py);
        QCOMPARE(InputCode(name, CodeKind::Wubi), expected.wb);
        QCOMPARE(InputCode(name, CodeKind::PinyinInitials), expected.pyj);
        QCOMPARE(InputCode(name, CodeKind::WubiInitials), expected.wbj);
    }

    // An employee's name starts with a surname, read as one.
    void personNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("py");
        QTest::addColumn<QString>("pyj");
        auto row = [](const char* name, const char* py, const char* pyj) {
            QTest::newRow(name) << QString::fromUtf8(name) << QString::fromLatin1(py) << QString::fromLatin1(pyj);
        };
        row("曾小明", "ZENGXIAOMING", "ZXM");
        row("单田芳", "SHANTIANFANG", "STF");
        row("仇明", "QIUMING", "QM");
        row("区明", "OUMING", "OM");
        row("解明", "XIEMING", "XM");
        row("查明", "ZHAMING", "ZM");
        row("盖明", "GEMING", "GM");
        row("朴明", "PIAOMING", "PM");
        row("翟明", "ZHAIMING", "ZM");
        row("尉迟恭", "YUCHIGONG", "YCG");         // a surname of two characters
        row(" 曾 明 ", "ZENG MING", "Z M");        // the first character, not the first place
        row("王曾", "WANGCENG", "WC");             // only the first character is the surname
        row("银行", "YINXING", "YX");              // a surname starts no word
        row("王银行卡", "WANGYINXINGKA", "WYXK");  // a given name is no word
        row("A曾", "ACENG", "AC");
        row("", "", "");
    }

    void personNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, py);
        QFETCH(QString, pyj);
        const InputCodes person = AllInputCodes(name, NameKind::Person);
        QCOMPARE(person.py, py);
        QCOMPARE(person.pyj, pyj);
        QCOMPARE(InputCode(name, CodeKind::FullPinyin, NameKind::Person), py);
        QCOMPARE(InputCode(name, CodeKind::PinyinInitials, NameKind::Person), pyj);
        const InputCodes thing = AllInputCodes(name);
        QCOMPARE(person.wb, thing.wb);
        QCOMPARE(person.wbj, thing.wbj);
        QCOMPARE(InputCode(name, CodeKind::Wubi, NameKind::Person), thing.wb);
    }

    // Readings clerks type for the workshop's words and the workers' names, against the shipped tables.
    void readingsPeopleUse_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("py");
        QTest::addColumn<QString>("pyj");
        auto row = [](const char* name, NameKind what, const char* py, const char* pyj) {
            QTest::newRow(name) << QString::fromUtf8(name) << int(what) << QString::fromLatin1(py)
                                << QString::fromLatin1(pyj);
        };
        const NameKind T = NameKind::Thing, P = NameKind::Person;
        // Rework is done again (CHONG); weight stays ZHONG.
        for (const char* w : {"重缝", "重检", "重贴", "重刷", "重喷", "重做"}) {
            const QString second = InputCode(QString::fromUtf8(w).mid(1), CodeKind::FullPinyin);
            QTest::newRow(w) << QString::fromUtf8(w) << int(T) << QStringLiteral("CHONG") + second
                             << QStringLiteral("C") + second.left(1);
        }
        row("重量", T, "ZHONGLIANG", "ZL");
        row("鞋面重缝", T, "XIEMIANCHONGFENG", "XMCF");
        row("缉线", T, "QIXIAN", "QX");
        row("缉边", T, "QIBIAN", "QB");
        row("刨皮", T, "BAOPI", "BP");
        row("刨边", T, "BAOBIAN", "BB");
        row("刨光", T, "BAOGUANG", "BG");
        row("调货", T, "DIAOHUO", "DH");
        row("调岗", T, "DIAOGANG", "DG");
        row("调色", T, "TIAOSE", "TS");
        row("还料", T, "HUANLIAO", "HL");
        row("校色", T, "JIAOSE", "JS");
        row("尾货", T, "WEIHUO", "WH");
        row("尾款", T, "WEIKUAN", "WK");
        row("尾单", T, "WEIDAN", "WD");
        row("超纤", T, "CHAOXIAN", "CX");
        row("琢", T, "ZHUO", "Z");
        row("银行卡", T, "YINHANGKA", "YHK");
        // People: the surname as a surname, the given name by its characters unless it is a given name as a whole.
        row("俞明", P, "YUMING", "YM");
        row("王俞", P, "WANGYU", "WY");
        row("高一行", P, "GAOYIXING", "GYX");
        row("刘民乐", P, "LIUMINLE", "LML");
        row("张朝阳", P, "ZHANGZHAOYANG", "ZZY");
        row("李朝阳明", P, "LICHAOYANGMING", "LCYM");
        row("欧阳朝阳", P, "OUYANGZHAOYANG", "OYZY");
        row("欧阳一行", P, "OUYANGYIXING", "OYYX");
        row("司马重阳", P, "SIMACHONGYANG", "SMCY");
        row("曾小红", P, "ZENGXIAOHONG", "ZXH");
        row("单一行", P, "SHANYIXING", "SYX");
        row("乐民", P, "YUEMIN", "YM");
        row("缪明", P, "MIAOMING", "MM");
        row("覃明", P, "QINMING", "QM");
        row("尉迟一行", P, "YUCHIYIXING", "YCYX");
        row("王曾", P, "WANGCENG", "WC");
    }

    void readingsPeopleUse()
    {
        QFETCH(QString, name);
        QFETCH(int, what);
        QFETCH(QString, py);
        QFETCH(QString, pyj);
        const InputCodes c = AllInputCodes(name, NameKind(what));
        QCOMPARE(c.py, py);
        QCOMPARE(c.pyj, pyj);
        QCOMPARE(InputCode(name, CodeKind::FullPinyin, NameKind(what)), py);
    }

    // The rules of the word list on a small one: longest word first, then the leftmost; the table for the rest.
    void wordRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("what");
        QTest::addColumn<QString>("py");
        auto row = [](const char* tag, const char* name, NameKind what, const char* py) {
            QTest::newRow(tag) << QString::fromUtf8(name) << int(what) << QString::fromLatin1(py);
        };
        row("no word", "甲乙", NameKind::Thing, "JIAYI");
        row("one word", "乙丙", NameKind::Thing, "BBCC");
        row("longer word wins over an earlier one", "乙丙丁甲", NameKind::Thing, "YIXXYYZZ");
        row("leftmost of equal length", "乙丙丁", NameKind::Thing, "BBCCDING");
        row("a word twice", "乙丙乙丙", NameKind::Thing, "BBCCBBCC");
        row("person: surname of two", "甲乙丙", NameKind::Person, "SSTTBING");
        row("person: surname of one, given name by characters", "丁乙丙", NameKind::Person, "QQYIBING");
        row("person: no word in the given name", "乙乙丙", NameKind::Person, "YIYIBING");
        row("person: the whole given name is one", "丁丙丁", NameKind::Person, "QQNBND");
        row("person: a given name only as a whole", "丁丙丁甲", NameKind::Person, "QQBINGDINGJIA");
        row("thing: a given name is no word", "甲丙丁", NameKind::Thing, "JIACXDX");
    }

    void wordRules()
    {
        QFETCH(QString, name);
        QFETCH(int, what);
        QFETCH(QString, py);
        const CodeTable t = table({QStringLiteral("甲甲①JIA②LH③J④L"), QStringLiteral("乙乙①YI②NNLL③Y④N"),
                                   QStringLiteral("丙丙①BING②GMW③B④G"), QStringLiteral("丁丁①DING②SGH③D④S"), kBlank});
        const WordReadings words(QStringLiteral("# a comment\n"
                                                "w\t乙丙\tBB CC\r\n"
                                                "w\t丙丁\tCX DX\n"
                                                "w\t丙丁甲\tXX YY ZZ\n"
                                                "w\t乙丙\tNOT THIS\n"  // the first line of a text decides
                                                "w\t甲乙\tONE\n"       // a reading short: ignored
                                                "w\t甲\tJJ\n"          // a word of one character: ignored
                                                "x\t甲乙\tAA BB\n"     // unknown kind: ignored
                                                "w 甲乙 AA BB\n"       // no tabs: ignored
                                                "s\t甲乙\tSS TT\n"
                                                "s\t丁\tQQ\n"
                                                "n\t丙丁\tNB ND\n")
                                     .toUtf8());
        QCOMPARE(words.wordCount(), 3);
        QCOMPARE(words.surnameCount(), 2);
        QCOMPARE(words.givenNameCount(), 1);
        const InputCodes c = t.allInputCodes(name, &words, NameKind(what));
        QCOMPARE(c.py, py);
        QCOMPARE(t.inputCode(name, CodeKind::FullPinyin, &words, NameKind(what)), py);
        QCOMPARE(t.inputCode(name, CodeKind::PinyinInitials, &words, NameKind(what)), c.pyj);
        QCOMPARE(c.wb, t.allInputCodes(name).wb);  // Wubi goes by the characters
    }

    void unpairedSurrogates()
    {
        const QChar high(char16_t(0xD83D)), low(char16_t(0xDE00));
        QCOMPARE(InputCode(QString(high) + QStringLiteral("车"), CodeKind::FullPinyin), QStringLiteral("?CHE"));
        QCOMPARE(InputCode(QStringLiteral("车") + low + high, CodeKind::PinyinInitials), QStringLiteral("C??"));
    }

    void veryLongName()
    {
        const QString name = QStringLiteral("车间").repeated(5000);
        QCOMPARE(InputCode(name, CodeKind::PinyinInitials), QStringLiteral("CJ").repeated(5000));
        QCOMPARE(AllInputCodes(name).wb, QStringLiteral("LGUJ").repeated(5000));
    }

    void kindOutOfRange()
    {
        QVERIFY(InputCode(QStringLiteral("车"), static_cast<CodeKind>(0)).isEmpty());
        QVERIFY(InputCode(QStringLiteral("车"), static_cast<CodeKind>(5)).isEmpty());
        QVERIFY(CharCode(U'车', static_cast<CodeKind>(-1)).isEmpty());
    }

    void charCode()
    {
        QCOMPARE(CharCode(U'车', CodeKind::FullPinyin), QStringLiteral("CHE"));
        QCOMPARE(CharCode(U'鞋', CodeKind::Wubi), QStringLiteral("AFFF"));
        QCOMPARE(CharCode(U'々', CodeKind::FullPinyin), QString());
        QCOMPARE(CharCode(U'\U0001F600', CodeKind::Wubi), QString());
    }

    // A character named as the traditional form on an earlier line takes that line.
    void firstMatchInTableOrder()
    {
        const CodeTable t = table({QStringLiteral("沉沈①CHEN②IPM③C④I"), QStringLiteral("沈沈①SHEN②IPQ③S④I"),
                                   QStringLiteral("乐樂①LE②QI③L④Q"), QStringLiteral("乐樂①YUE②QI③Y④Q"),
                                   QStringLiteral("樂樂①YUE②XRXS③Y④X"), kBlank});
        QCOMPARE(t.allInputCodes(QStringLiteral("沈")), codes("CHEN", "IPM", "C", "I"));
        QCOMPARE(t.allInputCodes(QStringLiteral("乐樂")), codes("LELE", "QIQI", "LL", "QQ"));
        QCOMPARE(t.inputCode(QStringLiteral("沉x"), CodeKind::Wubi), QStringLiteral("IPMx"));
    }

    // A character in no line gets the last line's fields: the blank entry, or whatever a table ends with.
    void noMatchTakesLastLine()
    {
        QCOMPARE(table({QStringLiteral("车車①CHE②LG③C④L"), kBlank})
                     .inputCode(QStringLiteral("车间车"), CodeKind::FullPinyin),
                 QStringLiteral("CHECHE"));
        QCOMPARE(table({QStringLiteral("车車①CHE②LG③C④L")}).inputCode(QStringLiteral("间"), CodeKind::FullPinyin),
                 QStringLiteral("CHE"));
        const CodeTable empty;
        QCOMPARE(empty.allInputCodes(QStringLiteral(" a车b ")), codes("ab", "ab", "ab", "ab"));
        QCOMPARE(CodeTable(QByteArray()).inputCode(QStringLiteral("车"), CodeKind::Wubi), QString());
    }

    void straddlingMarkerBytes()
    {
        // 邰邰 then "③T": a byte-wise search would find A2 DB inside 邰邰 and read field 3 as "邰③T④C"-ish garbage.
        const CodeTable t = table({QStringLiteral("邰邰①TAI②CKB③T④C"), kBlank});
        QCOMPARE(t.allInputCodes(QStringLiteral("邰")), codes("TAI", "CKB", "T", "C"));
    }

    void damagedLines()
    {
        QByteArray bytes;
        bytes += toGbk(QStringLiteral("车")) + "\r\n";           // one character: ignored
        bytes += toGbk(QStringLiteral("间間①JIAN③J④U")) + "\n";  // no "②", LF only
        bytes += toGbk(QStringLiteral("鞋鞋① XIE ②AF")) + QByteArray("\0F", 2) + "F\x01"
                 + toGbk(QStringLiteral("F③X④A")) + "\r\n";
        bytes += toGbk(QStringLiteral("业業①YE②OG")) + "\xFF" + toGbk(QStringLiteral("③Y④O")) + "\r\n";  // stray byte
        bytes += toGbk(QStringLiteral("男男①NAN②LL③N④L")) + "\xB0";  // lead byte cut off, no line end
        const CodeTable t(bytes);
        QCOMPARE(t.lineCount(), 4);
        QCOMPARE(t.allInputCodes(QStringLiteral("间")), codes("JIAN", "", "J", "U"));
        QCOMPARE(t.inputCode(QStringLiteral("鞋"), CodeKind::FullPinyin), QStringLiteral("XIE"));
        QCOMPARE(t.inputCode(QStringLiteral("鞋"), CodeKind::Wubi), QStringLiteral("AFFF\x01"
                                                                                   "F"));
        QCOMPARE(t.inputCode(QStringLiteral("业"), CodeKind::Wubi), QStringLiteral("OG?"));
        QCOMPARE(t.inputCode(QStringLiteral("业"), CodeKind::WubiInitials), QStringLiteral("O"));
        QCOMPARE(t.inputCode(QStringLiteral("男"), CodeKind::WubiInitials), QStringLiteral("L?"));
        // "车" matches nothing and takes the last line, damaged as it is.
        QCOMPARE(t.inputCode(QStringLiteral("车"), CodeKind::FullPinyin), QStringLiteral("NAN"));
    }

    void command()
    {
        QString text;
        QTextStream out(&text);
        QCOMPARE(RunInputCodeCommand({QStringLiteral("车间"), QStringLiteral("A款2号"), QString()}, out), 0);
        QCOMPARE(text, QStringLiteral("CHEJIAN\tLGUJ\tCJ\tLU\nAKUAN2HAO\tAFFI2KGN\tAK2H\tAF2K\n\t\t\t\n"));
        // As the employee screen stores them: the surname read as one, the given name by its characters.
        text.clear();
        QCOMPARE(RunInputCodeCommand({QStringLiteral("--employee"), QStringLiteral("曾银行")}, out), 0);
        QCOMPARE(text, QStringLiteral("ZENGYINXING\tULQVETF\tZYX\tUQT\n"));
        text.clear();
        QCOMPARE(RunInputCodeCommand({QStringLiteral("曾银行")}, out), 0);
        QCOMPARE(text, QStringLiteral("CENGYINHANG\tULQVETF\tCYH\tUQT\n"));
    }
};

QTEST_GUILESS_MAIN(TestInputCode)
#include "TestInputCode.moc"
