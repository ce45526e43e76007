// The shipped code table: its shape, its coverage, lookups equal to a first-match scan, and the generator
// reproducing it byte for byte.
#include "masterdata/inputcode/InputCode.h"
#include "masterdata/inputcode/InputCodeTable.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <iconv.h>

using namespace pw;

namespace {

// Decodes GBK with glibc, independent of the code under test; a null string when the bytes are not GBK.
QString fromGbk(const QByteArray& bytes)
{
    // The target encoding comes first. Naming UTF-16LE rather than UTF-16 keeps a byte order mark
    // out of the result, which would otherwise count as a character.
    iconv_t cd = iconv_open("UTF-16LE", "GBK");
    QByteArray in = bytes;
    // A GBK byte yields at most one UTF-16 unit of two bytes, so twice the input is enough room.
    QByteArray out(bytes.size() * 2 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = size_t(in.size()), ol = size_t(out.size());
    const size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == size_t(-1))
        return {};
    // ol is what iconv left unused, in bytes. For one two-byte character the buffer is 12, ol ends
    // at 10, and (12 - 10) / 2 gives one unit.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out.constData()), (out.size() - qsizetype(ol)) / 2);
}

// U+3007, the ideographic zero, lies outside the three blocks and is tested by itself.
bool isHan(char16_t c)
{
    return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) || c == 0x3007;
}

// One parsed table line: the two characters a lookup can match, then the four codes as they stand
// in the text, not trimmed.
struct Line {
    QChar c1, c2;
    InputCodes f;
};

}  // namespace

// Qt Test runs initTestCase first. It fills m_text and m_lines, which the later functions only
// read, so those do not depend on each other's order.
class TestInputCodeTable : public QObject {
    Q_OBJECT

    QByteArray m_text;
    // Kept in table order, blank entry last; the order and first-match checks rely on the indexes.
    QList<Line> m_lines;

private Q_SLOTS:
    void initTestCase()
    {
        m_text = CodeTable::shippedText();
        QVERIFY(!m_text.isEmpty());
        // Groups 1 and 2 are the characters, 3 to 6 the codes. A code may be empty but cannot hold
        // a marker, so a repeated or misplaced marker in the codes fails the match.
        const QRegularExpression shape(QStringLiteral("^(.)(.)①([^①②③④]*)②([^①②③④]*)③([^①②③④]*)④([^①②③④]*)$"));
        QVERIFY(m_text.endsWith("\r\n"));
        QList<QByteArray> raw = m_text.split('\n');
        // The text ends in a line feed, so split leaves an empty last piece; it has to go before
        // the loop, which would reject it for having no CR.
        QVERIFY(raw.takeLast().isEmpty());
        for (const QByteArray& r : raw) {
            QVERIFY2(r.endsWith('\r') && r.count('\r') == 1, r.constData());
            const QString line = fromGbk(r.chopped(1));
            QVERIFY2(!line.isNull(), r.constData());
            const auto m = shape.match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            m_lines.append({line.at(0), line.at(1), {m.captured(3), m.captured(4), m.captured(5), m.captured(6)}});
        }
    }

    void sameAsCommittedFile()
    {
        QFile f(QFINDTESTDATA("../../src/masterdata/inputcode/codetable/MYWB.txt"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(f.readAll() == m_text);
        // Equal counts show that the table's own parser dropped none of the lines parsed here.
        QCOMPARE(CodeTable::shipped().lineCount(), m_lines.size());
        QFile words(QFINDTESTDATA("../../src/masterdata/inputcode/codetable/WORDS.txt"));
        QVERIFY(words.open(QIODevice::ReadOnly));
        QVERIFY(words.readAll() == WordReadings::shippedText());
    }

    // Every shipped word, surname and given-name reading is needed: it differs from its characters' first
    // lines (a double surname is listed all the same: it tells where the given name starts).
    void wordsAreFewAndDiffer()
    {
        const QList<QByteArray> lines = WordReadings::shippedText().split('\n');
        const CodeTable& t = CodeTable::shipped();
        int words = 0, surnames = 0, names = 0;
        for (const QByteArray& l : lines) {
            if (l.isEmpty() || l.startsWith('#'))
                continue;
            // Three columns: kind, text, and the syllables separated by spaces. Not const, because
            // the comparison below strips the spaces in place.
            QStringList cols = QString::fromUtf8(l).split(u'\t');
            QCOMPARE(cols.size(), 3);
            QVERIFY2(cols[0] == u"w" || cols[0] == u"s" || cols[0] == u"n", l.constData());
            (cols[0] == u"w" ? words : cols[0] == u"s" ? surnames : names)++;
            // Compared for given names and one-character surnames. Without a word list the lookup
            // goes by characters and joins syllables without spaces, so "AB CD" must become "ABCD"
            // first.
            if (cols[0] == u"n" || (cols[0] == u"s" && cols[1].size() == 1))
                QVERIFY2(cols[2].remove(u' ') != t.inputCode(cols[1], CodeKind::FullPinyin), l.constData());
        }
        // The loader ignores malformed lines and repeated texts, so equal counts also mean the
        // shipped list has neither.
        QCOMPARE(WordReadings::shipped().wordCount(), words);
        QCOMPARE(WordReadings::shipped().surnameCount(), surnames);
        QCOMPARE(WordReadings::shipped().givenNameCount(), names);
        QVERIFY(surnames >= 8);
        QVERIFY2(words > 500 && words < 2000, "the words whose reading differs, not the whole phrase list");
    }

    void characterRowsThenSymbolRowsThenBlank()
    {
        QCOMPARE(m_lines.last().c1, QChar(u' '));
        QCOMPARE(m_lines.last().c2, QChar(u' '));
        QCOMPARE(m_lines.last().f,
                 (InputCodes{QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" "), QStringLiteral(" ")}));
        const QRegularExpression py(QStringLiteral("^[A-Z]{1,6}$")), wb(QStringLiteral("^[A-Z]{1,4}$"));
        // Set at the first symbol row and never cleared, so a Chinese character after it fails.
        bool symbols = false;
        int han = 0, symbolRows = 0;
        // Stops one short of the end: the blank entry was checked above and fits neither kind of
        // row.
        for (qsizetype i = 0; i + 1 < m_lines.size(); ++i) {
            const Line& l = m_lines[i];
            const QString where = QStringLiteral("line %1: %2%3").arg(i + 1).arg(l.c1).arg(l.c2);
            if (isHan(l.c1.unicode())) {
                QVERIFY2(!symbols, qPrintable(where));
                QVERIFY2(isHan(l.c2.unicode()), qPrintable(where));
                QVERIFY2(py.match(l.f.py).hasMatch() && wb.match(l.f.wb).hasMatch(), qPrintable(where));
                QVERIFY2(l.f.pyj == l.f.py.left(1) && l.f.wbj == l.f.wb.left(1), qPrintable(where));
                ++han;
                continue;
            }
            symbols = true;
            ++symbolRows;
            QVERIFY2(l.c1.unicode() >= 0x80 && l.c2 == l.c1, qPrintable(where));
            const char16_t c = l.c1.unicode();
            const bool fullWidthAlnum =
                (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
            // Full-width forms sit 0xFEE0 above their ASCII counterparts: U+FF11 - 0xFEE0 = 0x31,
            // the digit 1. Other symbols code as themselves.
            const QString expected = fullWidthAlnum ? QString(QChar(char16_t(c - 0xFEE0))) : QString(l.c1);
            QVERIFY2(fullWidthAlnum || !l.c1.isLetterOrNumber(), qPrintable(where));
            QCOMPARE(l.f, (InputCodes{expected, expected, expected, expected}));
        }
        QVERIFY(symbolRows >= 10 + 26);
        QVERIFY2(han > 20000, "every Chinese character of GBK, not only GB2312");
    }

    void coversGb2312()
    {
        // First characters only: one that appears just as the second character of a line counts as
        // missing.
        QSet<QChar> listed;
        for (const Line& l : m_lines)
            listed.insert(l.c1);
        QString missing;
        for (int lead = 0xB0; lead <= 0xF7; ++lead)
            for (int trail = 0xA1; trail <= 0xFE; ++trail) {
                // A byte pair GBK does not define decodes to a null string, so the size test
                // passes over it.
                const QString c = fromGbk(QByteArray{char(lead), char(trail)});
                if (c.size() == 1 && isHan(c.at(0).unicode()) && !listed.contains(c.at(0)))
                    missing += c;
            }
        QVERIFY2(missing.isEmpty(), qPrintable(missing));
    }

    // A character's own lines come before any line naming it as a traditional form, so it keeps its own reading.
    void ownLinesFirst()
    {
        QHash<QChar, qsizetype> firstSeen, firstOwn;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            firstSeen.insert(m_lines[i].c1, firstSeen.value(m_lines[i].c1, i));
            firstSeen.insert(m_lines[i].c2, firstSeen.value(m_lines[i].c2, i));
            firstOwn.insert(m_lines[i].c1, firstOwn.value(m_lines[i].c1, i));
        }
        for (auto it = firstOwn.cbegin(); it != firstOwn.cend(); ++it)
            QVERIFY2(firstSeen.value(it.key()) == it.value(), qPrintable(QString(it.key())));
    }

    // Lookups equal a scan of the lines in order, first match on character 1 or 2, blank entry otherwise.
    void lookupsEqualFirstMatchScan()
    {
        // The expected answers, built from the parsed lines alone. ASCII is left out, which also
        // skips the blank entry's spaces; codes are trimmed because lookups return them so.
        QHash<QChar, InputCodes> first;
        for (const Line& l : m_lines)
            for (QChar c : {l.c1, l.c2})
                if (c.unicode() >= 0x80 && !first.contains(c))
                    first.insert(c, {l.f.py.trimmed(), l.f.wb.trimmed(), l.f.pyj.trimmed(), l.f.wbj.trimmed()});
        const CodeTable& t = CodeTable::shipped();
        for (auto it = first.cbegin(); it != first.cend(); ++it)
            QCOMPARE(t.allInputCodes(QString(it.key())), it.value());
        // Characters on no line fall to the blank entry, whose single spaces trim to empty codes.
        for (QChar c : {QChar(u'々'), QChar(u'①'), QChar(u'ア'), QChar(u'α')})
            QCOMPARE(t.allInputCodes(QString(c)), InputCodes{});
    }

    void generatorReproducesTable()
    {
        const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
        const QString script = QFINDTESTDATA("../../tools/mkcodetable/mkcodetable.py");
        const bool haveData = QFile::exists(QStringLiteral("/usr/share/rime-data/wubi86.dict.yaml"))
                              && QFile::exists(QStringLiteral("/usr/share/rime-data/pinyin_simp.dict.yaml"))
                              && (QFile::exists(QStringLiteral("/usr/share/unicode/Unihan_Readings.txt.bz2"))
                                  || QFile::exists(QStringLiteral("/usr/share/unicode/Unihan_Readings.txt")));
        // Without the interpreter, the script or its source data the test is skipped, not failed.
        if (python.isEmpty() || script.isEmpty() || !haveData)
            QSKIP("needs python3 and the packages unicode-data, rime-data-wubi and rime-data-pinyin-simp");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString words = dir.filePath(QStringLiteral("WORDS.txt"));
        QProcess p;
        // The script writes the table to standard output and the word list to the file given with
        // --words, so one run yields both.
        p.start(python, {script, QStringLiteral("--words"), words});
        QVERIFY(p.waitForFinished(300000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(p.exitCode() == 0, p.readAllStandardError().constData());
        const QByteArray generated = p.readAllStandardOutput();
        // Sizes go first because QCOMPARE reports both numbers, while the byte comparison only
        // says that something differs.
        QCOMPARE(generated.size(), m_text.size());
        QVERIFY(generated == m_text);
        QFile w(words);
        QVERIFY(w.open(QIODevice::ReadOnly));
        QVERIFY(w.readAll() == WordReadings::shippedText());
    }
};

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestInputCodeTable)
#include "TestInputCodeTable.moc"
