#include "editor/colouring.h"
#include <QByteArray>
#include <QByteArrayList>
#include <algorithm>
#include <climits>
#include <cstdint>

// How the colours come about. The rules rewrite the text into a rich-text markup:
//   1. "\" "{" "}" are escaped (two characters each);
//   2. each keyword entry, list by list, replaces every occurrence (case ignored, scanning
//      left to right without looking at the replacement again) by a switch to its colour, the
//      entry, and a switch back to plain "\cf3 ". An entry starting with a blank puts its
//      switch after that blank, and also replaces a CR LF or a tab followed by the entry
//      without its blank (the CR LF or tab becomes "\par " or "\tab " and a blank);
//   3. every "--" gets a switch to the comment colour (no reset: it lasts to the line end);
//   4. each LF becomes "\par \cf3 " (back to plain), a tab "\tab ", a CR nothing;
//   5. from 5 characters before each "/*" up to the next "*/", every switch turns into one
//      to the comment colour.
// Instead of building that markup, the switches are kept in the gaps between the characters
// of the text, which is all that matters: a keyword cannot contain a backslash, so no match
// reaches into the markup except for the blank that ends every switch. That blank matches
// the leading blank of a later entry, so "select from" colours "from" although "select "
// took its blank, and "whendate" colours "date" after "when". Every switch is 4 or 5
// characters long and a line end's closes its "\par \cf3 ", so the only switch within 5
// characters before a "/*" is one right before it. Each rule costs one pass over its
// candidate positions, found for all entries in one scan of the text, and the colours come
// out in one more.

namespace {

struct KeywordList {
    int colour;
    const char* entries;  // separated by ","; "|" stands for a comma
    bool abbreviations;   // only when colouring with abbreviations
};

const KeywordList kLists[] = {
    {kStatementColour, "select , For , into , from, where,Union,Update ,Insert ,Delete , set ", false},
    {kStatementColour, "Alter,Create,Replace, add,modify,references,Grant,Revoke", true},
    // The SQL window's abbreviations at line starts.
    {kStatementColour, "\r\ns , f , w ,\r\n* ,gby ", true},
    {kCommentColour, " and, or ,like , between ", false},
    {kKeywordColour,
     " case,|case,PROCEDURE ,FUNCTION ,PACKAGE ,VIEW ,BODY ,TRIGGER ,SEQUENCE ,Begin,elsif , if ,end if;,Then,"
     "end Loop,Loop,Exit, End;, else",
     false},
    {kCommentColour, "EXCEPTION,WHEN", false},
    {kKeywordColour, " TABLE , Constraint , varchar2, char , number,%type, date ", false},
};

// Lower case for ASCII; -1 for anything else, which no keyword contains.
inline int Fold(char16_t u) {
    if (u >= 128) return -1;
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

struct Entry {
    int colour;
    int length;
    bool blankLeading;
    bool abbreviations;
    int pattern;  // the entry
    int tail;     // without its leading blank; -1 when it has none
};

// The entries in order, their patterns (folded) and the patterns by their first two characters.
struct Tables {
    std::vector<QByteArray> patterns;
    std::vector<Entry> entries;
    std::vector<int> pairStart;  // 128 * 128 + 1 offsets into byPair
    std::vector<int> byPair;
    std::vector<uint8_t> pairUsed;  // whether any pattern starts with the pair: most do not

    Tables() {
        for (const KeywordList& list : kLists) {
            for (QByteArray entry : QByteArray(list.entries).split(',')) {
                entry.replace('|', ',');
                const QByteArray folded = entry.toLower();
                Entry e{list.colour, int(entry.size()), entry.startsWith(' '), list.abbreviations, addPattern(folded), -1};
                if (e.blankLeading) e.tail = addPattern(folded.mid(1));
                entries.push_back(e);
            }
        }
        std::vector<std::vector<int>> buckets(128 * 128);
        for (int p = 0; p < int(patterns.size()); ++p) buckets[pairKey(patterns[p][0], patterns[p][1])].push_back(p);
        pairStart.reserve(buckets.size() + 1);
        for (const std::vector<int>& bucket : buckets) {
            pairStart.push_back(int(byPair.size()));
            byPair.insert(byPair.end(), bucket.begin(), bucket.end());
        }
        pairStart.push_back(int(byPair.size()));
        for (const std::vector<int>& bucket : buckets) pairUsed.push_back(!bucket.empty());
    }

    bool startsPattern(int key) const { return pairUsed[size_t(key)]; }

    static int pairKey(int a, int b) { return a * 128 + b; }

    int addPattern(const QByteArray& folded) {
        // Every entry has at least two characters besides a leading blank.
        Q_ASSERT(folded.size() >= 2);
        patterns.push_back(folded);
        return int(patterns.size()) - 1;
    }
};

const Tables& KeywordTables() {
    static const Tables tables;
    return tables;
}

class Colourer {
public:
    Colourer(const QString& text, bool abbreviations)
        : s_(reinterpret_cast<const char16_t*>(text.constData())),
          n_(int(text.size())),
          abbreviations_(abbreviations),
          first_(size_t(n_) + 1, kNone),
          taken_(size_t(n_), kFree) {}

    std::vector<ColourSpan> run() {
        const Tables& tables = KeywordTables();
        std::vector<int> dashes;
        const std::vector<std::vector<int>> at = findPatterns(tables, dashes);
        for (const Entry& e : tables.entries) {
            if (e.abbreviations && !abbreviations_) continue;
            if (!e.blankLeading) {
                replaceEntry(e, at[size_t(e.pattern)]);
                continue;
            }
            const std::vector<int>& tail = at[size_t(e.tail)];
            replaceBlankEntry(e, at[size_t(e.pattern)], tail);
            replaceAfter(e, tail, kTakenByLineStart);
            replaceAfter(e, tail, kTakenByTab);
        }
        markLineComments(dashes);
        return spans();
    }

private:
    enum Taken : uint8_t { kFree, kTakenByLineStart, kTakenByTab };
    enum Where { kFront, kBack };
    static constexpr int kNone = -1;

    // The switches of one gap, in markup order, are a list from first_[gap].
    struct Switch {
        int next;
        int colour;
    };

    // Every occurrence of every pattern in the text, in order; and of "--".
    std::vector<std::vector<int>> findPatterns(const Tables& tables, std::vector<int>& dashes) const {
        std::vector<std::vector<int>> at(tables.patterns.size());
        for (int i = 0; i + 1 < n_; ++i) {
            const int a = Fold(s_[i]);
            if (a < 0) continue;
            const int b = Fold(s_[i + 1]);
            if (b < 0) continue;
            const int key = Tables::pairKey(a, b);
            if (a == '-' && b == '-') dashes.push_back(i);
            if (!tables.startsPattern(key)) continue;
            for (int k = tables.pairStart[size_t(key)]; k < tables.pairStart[size_t(key) + 1]; ++k) {
                const int p = tables.byPair[size_t(k)];
                const QByteArray& pattern = tables.patterns[size_t(p)];
                const int length = int(pattern.size());
                if (length > n_ - i) continue;
                int j = 2;
                while (j < length && Fold(s_[i + j]) == pattern[j]) ++j;
                if (j == length) at[size_t(p)].push_back(i);
            }
        }
        return at;
    }

    bool hasSwitches(int gap) const { return first_[size_t(gap)] != kNone; }

    // Whether characters [from, to) stand next to each other in the markup: none taken by a
    // line-start or tab replacement, no switch between them.
    bool adjacent(int from, int to) const {
        for (int i = from; i < to; ++i)
            if (taken_[size_t(i)] != kFree || (i > from && hasSwitches(i))) return false;
        return true;
    }

    // At the front of a gap a switch follows the character before it at once; at the back it
    // precedes the character after it.
    void addSwitch(int gap, int colour, Where where) {
        const int added = int(switches_.size());
        int& first = first_[size_t(gap)];
        if (where == kFront || first == kNone) {
            switches_.push_back({where == kFront ? first : kNone, colour});
            first = added;
            return;
        }
        int last = first;
        while (switches_[size_t(last)].next != kNone) last = switches_[size_t(last)].next;
        switches_.push_back({kNone, colour});
        switches_[size_t(last)].next = added;
    }

    void replaceEntry(const Entry& e, const std::vector<int>& at) {
        int resume = 0;
        for (const int s : at) {
            const int end = s + e.length;
            if (s < resume || !adjacent(s, end)) continue;
            addSwitch(s, e.colour, kBack);
            addSwitch(end, kPlainColour, kFront);
            resume = end;
        }
    }

    // An entry with a leading blank matches a blank of the text, or the blank that ends the
    // switches already in a gap (a position just before the gap's character). Scanning goes
    // on after each match; the switch back to plain it adds is not scanned again.
    void replaceBlankEntry(const Entry& e, const std::vector<int>& withBlank, const std::vector<int>& tail) {
        size_t r = 0;
        size_t t = 0;
        qint64 resume = 0;  // 2 * gap for the gap's blank, 2 * character + 1 for a character
        int lastEnd = kNone;
        while (r < withBlank.size() || t < tail.size()) {
            const qint64 blankKey = r < withBlank.size() ? 2LL * withBlank[r] + 1 : LLONG_MAX;
            const qint64 gapKey = t < tail.size() ? 2LL * tail[t] : LLONG_MAX;
            int start;
            int end;
            int switchGap;
            if (gapKey < blankKey) {
                start = tail[t++];
                if (gapKey < resume || !hasSwitches(start)) continue;
                // The reset this entry just put there does not count.
                if (start == lastEnd && switches_[size_t(first_[size_t(start)])].next == kNone) continue;
                end = start + e.length - 1;
                switchGap = start;
            } else {
                start = withBlank[r++];
                if (blankKey < resume) continue;
                end = start + e.length;
                switchGap = start + 1;
            }
            if (!adjacent(start, end)) continue;
            addSwitch(switchGap, e.colour, kBack);
            addSwitch(end, kPlainColour, kFront);
            resume = 2LL * end;
            lastEnd = end;
        }
    }

    // A CR LF, or a tab, followed by the entry without its blank.
    void replaceAfter(const Entry& e, const std::vector<int>& tail, Taken taken) {
        const int lead = taken == kTakenByLineStart ? 2 : 1;
        int resume = 0;
        for (const int s : tail) {
            const int start = s - lead;
            if (start < resume) continue;
            if (taken == kTakenByLineStart ? s_[start] != u'\r' || s_[start + 1] != u'\n' : s_[start] != u'\t') continue;
            const int end = s + e.length - 1;
            if (!adjacent(start, end)) continue;
            for (int i = start; i < s; ++i) taken_[size_t(i)] = taken;
            addSwitch(s, e.colour, kBack);
            addSwitch(end, kPlainColour, kFront);
            resume = end;
        }
    }

    void markLineComments(const std::vector<int>& dashes) {
        int resume = 0;
        for (const int i : dashes) {
            if (i < resume || hasSwitches(i + 1)) continue;
            addSwitch(i, kCommentColour, kBack);
            resume = i + 2;
        }
    }

    // A CR that is not part of the markup any more.
    bool vanishes(int i) const { return s_[i] == u'\r' && taken_[size_t(i)] == kFree; }

    // Whether the markup goes on with "/*" from character i, its gap already passed.
    bool slashStarAt(int i) const {
        while (i < n_ && vanishes(i))
            if (++i < n_ && hasSwitches(i)) return false;
        if (i + 1 >= n_ || s_[i] != u'/' || hasSwitches(i + 1)) return false;
        for (++i; i < n_ && vanishes(i);)
            if (++i < n_ && hasSwitches(i)) return false;
        return i < n_ && s_[i] == u'*';
    }

    // The switch at the end of a line end's markup ("\par \cf3 ").
    int lineEndColour(int i, bool inComment) const {
        return inComment || (i + 1 < n_ && !hasSwitches(i + 1) && slashStarAt(i + 1)) ? kCommentColour : kPlainColour;
    }

    // The colour of each character, switch by switch, as runs. Block comments are followed
    // on the way: "/*" and "*/" do not overlap, and a "/*" inside a comment opens nothing.
    std::vector<ColourSpan> spans() const {
        std::vector<ColourSpan> runs;
        int runStart = 0;
        int runColour = kNone;
        int colour = kPlainColour;
        bool inComment = false;
        char16_t before = 0;  // the markup's character before, when it is one of the text's
        bool beforeFree = false;  // and not the end of a "/*" or "*/"
        for (int i = 0; i < n_; ++i) {
            if (hasSwitches(i)) {
                before = 0;
                for (int k = first_[size_t(i)]; k != kNone; k = switches_[size_t(k)].next) {
                    const Switch& sw = switches_[size_t(k)];
                    colour = inComment || (sw.next == kNone && slashStarAt(i)) ? kCommentColour : sw.colour;
                }
            }
            const char16_t c = s_[i];
            int own = colour;
            if (taken_[size_t(i)] != kFree) {
                before = c;
            } else if (c == u'\n') {
                colour = own = lineEndColour(i, inComment);
                before = c;
            } else if (c == u'\r') {
                // Gone from the markup; a CR LF shows with its line end.
                if (i + 1 < n_ && s_[i + 1] == u'\n' && taken_[size_t(i) + 1] == kFree && !hasSwitches(i + 1))
                    own = lineEndColour(i + 1, inComment);
            } else {
                bool free = true;
                if (!inComment && c == u'*' && before == u'/' && beforeFree) {
                    inComment = true;
                    free = false;  // "/*/" does not close
                } else if (inComment && c == u'/' && before == u'*' && beforeFree) {
                    inComment = false;
                    free = false;  // "*/*" does not open
                }
                before = c;
                beforeFree = free;
            }
            if (own != runColour) {
                if (runColour != kNone) runs.push_back({runStart, i - runStart, runColour});
                runStart = i;
                runColour = own;
            }
        }
        if (runColour != kNone) runs.push_back({runStart, n_ - runStart, runColour});
        return runs;
    }

    const char16_t* s_;
    int n_;
    bool abbreviations_;
    std::vector<int> first_;  // the first switch of each gap
    std::vector<uint8_t> taken_;
    std::vector<Switch> switches_;
};

}  // namespace

std::vector<ColourSpan> ColourSpans(const QString& text, bool withAbbreviations) {
    return Colourer(text, withAbbreviations).run();
}

unsigned ColourRgb(int index, bool dark) {
    static const unsigned light[] = {0xff0000ffu, 0xff008080u, 0xff008000u, 0xff000000u};
    static const unsigned darkScheme[] = {0xff00ff00u, 0xff00ffffu, 0xffffff00u, 0xffffffffu};
    if (index < 0 || index > 3) index = kPlainColour;
    return dark ? darkScheme[index] : light[index];
}
