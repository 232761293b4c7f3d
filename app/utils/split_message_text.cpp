/*
 * Trims the text once, then takes at most two parts off the front of a view, copying only finished
 * parts into strings.
 */
#include "utils/split_message_text.h"

#include "utils/text_rules.h"

namespace velmina {

namespace {

QStringView trimmedRight(QStringView text)
{
    qsizetype end = text.size();
    while (end > 0 && isTrimSpace(text[end - 1].unicode()))
        --end;
    return text.first(end);
}

QStringView trimmedLeft(QStringView text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isTrimSpace(text[begin].unicode()))
        ++begin;
    return text.sliced(begin);
}

// Start of the last run of whitespace within the first `end` code units, or
// -1 when there is none.
qsizetype lastSpaceRunStart(QStringView text, qsizetype end)
{
    qsizetype i = end;
    while (i > 0 && !isPatternSpace(text[i - 1].unicode()))
        --i;
    if (i == 0)
        return -1;
    while (i > 0 && isPatternSpace(text[i - 1].unicode()))
        --i;
    return i;
}

} // namespace

QStringList splitMessageText(const QString &text)
{
    QStringView rest = trimView(text);
    if (rest.size() <= kMessagePartLimit)
        return {rest.toString()};

    QStringList parts;
    while (!rest.isEmpty() && parts.size() < 2) {
        if (rest.size() <= kMessagePartLimit) {
            parts.append(rest.toString());
            rest = {};
            break;
        }
        qsizetype cut = kMessagePartLimit;
        // The rest is longer than the limit here, so rest[cut] exists; a pair straddling units
        // 1999 and 2000 moves the cut back to 1999.
        if (rest[cut - 1].isHighSurrogate() && rest[cut].isLowSurrogate())
            --cut;
        const qsizetype space = lastSpaceRunStart(rest, cut);
        // With 3000 units left, a space at 1500 leaves 1500 and is taken; one at 900 would leave
        // 2100, so the cut stays at 2000.
        if (space > 0 && rest.size() - space <= kMessagePartLimit)
            cut = space;
        parts.append(trimmedRight(rest.first(cut)).toString());
        rest = trimmedLeft(rest.sliced(cut));
    }
    // Text is left here only after two cuts, and it goes out whole.
    if (!rest.isEmpty())
        parts.append(rest.toString());
    return parts;
}

} // namespace velmina
