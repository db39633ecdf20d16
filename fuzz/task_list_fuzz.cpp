// The task list's scan of a _contents.ini: it must read [Task] Name and Archived as the INI
// store does from the same bytes.
#include "foundation/encoding.h"
#include "foundation/ini_document.h"
#include "foundation/ini_line.h"
#include "fuzz/fuzz_support.h"
#include "tasks/task_list_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = DecodeText(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    QString name, archived;
    ScanTaskSection(text, &name, &archived);

    const IniDocument doc = IniDocument::parse(text);
    FUZZ_CHECK(name == IniValue(doc.rawValue(QStringLiteral("Task"), QStringLiteral("Name"))));
    FUZZ_CHECK(archived == IniValue(doc.rawValue(QStringLiteral("Task"), QStringLiteral("Archived"))));
    return 0;
}
