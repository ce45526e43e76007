/*
 * Maps font names that are not installed onto installed fonts that can write Chinese. For each
 * requested name the installer reads the font database, has the chooser rank the candidates, and
 * registers a non-empty result with Qt. The chooser works only on the lists passed to it, so its
 * ranking does not depend on the machine's own fonts.
 */
#include "ui/core/FontFallback.h"

#include <QFont>
#include <QFontDatabase>

namespace pw {

namespace {

// Installed look-alikes by style, best first. Serif (Song/Ming) faces suit "宋体"; brush (Kai) faces suit
// "楷体_GB2312" and "隶书"; the sans faces close every list because they are the ones most often installed.
const QStringList kSerif = {
    QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"), QStringLiteral("Source Han Serif CN"),
    QStringLiteral("AR PL UMing CN"),    QStringLiteral("AR PL SungtiL GB"),    QStringLiteral("Noto Serif CJK TC"),
};
const QStringList kBrush = {
    QStringLiteral("AR PL UKai CN"),
    QStringLiteral("AR PL KaitiM GB"),
    QStringLiteral("AR PL UKai TW"),
};
const QStringList kSans = {
    QStringLiteral("Noto Sans CJK SC"),    QStringLiteral("Source Han Sans SC"), QStringLiteral("Source Han Sans CN"),
    QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("WenQuanYi Zen Hei"),  QStringLiteral("Droid Sans Fallback"),
    QStringLiteral("Noto Sans CJK TC"),    QStringLiteral("Noto Sans CJK JP"),
};

// Every style is in the result, only the order differs: a name other than "宋体" gets the brush
// faces first.
QStringList preferenceFor(const QString& requested)
{
    if (requested == QStringLiteral("宋体"))
        return kSerif + kBrush + kSans;
    return kBrush + kSerif + kSans;
}

// Compares whole family names, ignoring case; a name that is merely part of a longer one does not
// match.
bool containsFamily(const QStringList& list, const QString& family)
{
    return list.contains(family, Qt::CaseInsensitive);
}

}  // namespace

QStringList RequestedChineseFamilies()
{
    return {QStringLiteral("宋体"), QStringLiteral("楷体_GB2312"), QStringLiteral("隶书")};
}

QStringList ChooseFontSubstitutes(const QString& requested, const QStringList& installed,
                                  const QStringList& chineseCapable)
{
    if (containsFamily(installed, requested))
        return {};
    // For "宋体" with "Noto Sans Mono CJK SC", "Noto Sans CJK SC" and "AR PL UKai CN" capable, the
    // lists give UKai and then Noto Sans; the Mono face is in none of them and comes last.
    QStringList chosen;
    for (const QString& family : preferenceFor(requested))
        if (containsFamily(chineseCapable, family) && !containsFamily(chosen, family))
            chosen << family;
    // Any other font that writes Chinese is better than boxes; monospaced ones go last.
    QStringList proportional, mono;
    for (const QString& family : chineseCapable) {
        // Skips families already placed, so a name listed twice by the database enters the result
        // once.
        if (containsFamily(chosen, family) || containsFamily(proportional, family) || containsFamily(mono, family))
            continue;
        (family.contains(QStringLiteral("Mono"), Qt::CaseInsensitive) ? mono : proportional).append(family);
    }
    return chosen + proportional + mono;
}

QStringList InstallFontSubstitutions()
{
    const QStringList installed = QFontDatabase::families();
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList substituted;
    for (const QString& requested : RequestedChineseFamilies()) {
        const QStringList substitutes = ChooseFontSubstitutes(requested, installed, chinese);
        // Empty either because the font itself is installed or because no font here writes
        // Chinese; both leave the name out of the returned list.
        if (substitutes.isEmpty())
            continue;
        QFont::insertSubstitutions(requested, substitutes);
        substituted << requested;
    }
    return substituted;
}

}  // namespace pw
