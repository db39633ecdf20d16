#pragma once
// kelvora-sql and the run history of local.db3: the runs of script and query recorded, and the
// history command that searches them.
#include <QStringList>
#include <memory>

namespace db { class Connection; }
class BackgroundRunHistory;

extern const char* const kHistoryUsage;

// While it lives, statements run are recorded into the data folder's local.db3 (written as
// they come, on a thread of its own that also opens it; the rest when it goes). A history that
// cannot be opened is told on standard error when the run ends; the run goes on.
class CommandLineHistory {
public:
    CommandLineHistory();
    ~CommandLineHistory();

private:
    std::unique_ptr<BackgroundRunHistory> history_;
};

// "history [--server S] [--since DATE] [--until DATE] [--errors] [--limit N] WORDS": exit status
// 0 with matches, 1 without, 2 for wrong arguments or an unreadable history.
int HistoryCommand(const QStringList& args);
