// The INI reader: a file's bytes decoded and parsed, every key read, then one write. The
// document must read back the same from its own text, as the store's next read of the
// rewritten file would, and a written value must read back as written.
#include "foundation/encoding.h"
#include "foundation/ini_document.h"
#include "foundation/ini_line.h"
#include "foundation/ini_store.h"
#include "fuzz/fuzz_support.h"

namespace {

// What a reader of the file can see: sections, their keys in order and the values as the
// store gives them.
QStringList Seen(const IniDocument& doc) {
    QStringList seen;
    for (const QString& section : doc.sectionNames()) {
        seen << QLatin1Char('[') + section + QLatin1Char(']');
        for (const QString& key : doc.keyNames(section)) {
            const QString raw = doc.rawValue(section, key);
            FUZZ_CHECK(!raw.isNull());
            const QString value = IniValue(raw);
            FUZZ_CHECK(value.size() <= kIniValueLimit);
            seen << key + QLatin1Char('=') + value;
        }
    }
    return seen;
}

// The document as the file it writes, read again.
IniDocument Reread(const IniDocument& doc) { return IniDocument::parse(DecodeText(EncodeText(doc.serialize()))); }

// A name that reads back as itself: no brackets, "=", comment mark or line break, no blanks
// around it.
bool PlainName(const QString& name) {
    if (name.isEmpty() || name != name.trimmed()) return false;
    for (QChar c : name) {
        if (c == u'[' || c == u']' || c == u'=' || c == u';' || c == u'\r' || c == u'\n' || c == QChar(0xFEFF))
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const int op = in.byte() % 3;
    const QString section = in.textPart();
    const QString key = in.textPart();
    const QString value = in.textPart();
    const QByteArray file = in.rest();

    IniDocument doc = IniDocument::parse(DecodeText(file));
    const QStringList before = Seen(doc);
    FUZZ_CHECK(Seen(Reread(doc)) == before);

    qsizetype pos = 0;
    QStringView line;
    const QString text = DecodeText(file);
    while (NextIniLine(text, pos, line)) ParseIniLine(line);

    switch (op) {
    case 0: doc.setValue(section, key, value); break;
    case 1: doc.removeKey(section, key); break;
    default: doc.removeSection(section); break;
    }
    const QStringList after = Seen(doc);
    FUZZ_CHECK(Seen(Reread(doc)) == after);
    if (op == 0 && PlainName(section) && PlainName(key)) {
        QString oneLine = value;
        for (qsizetype i = 0; i < oneLine.size(); ++i) {
            if (oneLine[i] == u'\r' || oneLine[i] == u'\n') oneLine.truncate(i);
        }
        if (!oneLine.isEmpty()) FUZZ_CHECK(Reread(doc).rawValue(section, key) == oneLine);
        else FUZZ_CHECK(!Reread(doc).hasKey(section, key));
    }
    return 0;
}
