#pragma once
// The ODBC driver manager (libodbc), loaded at its first use rather than at every start: a
// program that only talks to SQLite files (kelvora-sql on a SQLITE: server, most starts of
// the desktop) never maps it. Code of namespace db calls SQLAllocHandle, SQLExecDirect... by
// their usual names and signatures; inside db those names are the forwarders below, which go
// through one table of entry points.
#include <QString>
#include <sql.h>
#include <sqlext.h>

// Every entry point the program calls.
#define KELVORA_ODBC_ENTRY_POINTS(X)                                                                                    \
    X(SQLAllocHandle) X(SQLBindCol) X(SQLBindParameter) X(SQLCancel) X(SQLColAttribute) X(SQLDescribeCol)             \
    X(SQLDisconnect) X(SQLDriverConnect) X(SQLDrivers) X(SQLEndTran) X(SQLExecDirect) X(SQLExecute) X(SQLFetch)        \
    X(SQLFreeHandle) X(SQLFreeStmt) X(SQLGetData) X(SQLGetDiagRec) X(SQLGetInfo) X(SQLMoreResults)                     \
    X(SQLNumResultCols) X(SQLPrepare) X(SQLPrimaryKeys) X(SQLRowCount) X(SQLSetConnectAttr) X(SQLSetEnvAttr)           \
    X(SQLSetStmtAttr)

namespace db {

struct OdbcApi {
#define KELVORA_ODBC_POINTER(name) decltype(&::name) name = nullptr;
    KELVORA_ODBC_ENTRY_POINTS(KELVORA_ODBC_POINTER)
#undef KELVORA_ODBC_POINTER
};

// The entry points, libodbc loaded on the first call (once, by whichever thread comes first);
// null when it cannot be loaded or lacks one of them, with why in *error.
const OdbcApi* Odbc(QString* error = nullptr);

namespace odbc_detail {
template <auto Member> struct Forward;
template <typename... A, SQLRETURN (*OdbcApi::*Member)(A...)> struct Forward<Member> {
    // Without the library every call fails as a driver manager would fail it.
    static SQLRETURN call(A... args) {
        const OdbcApi* api = Odbc();
        return api ? (api->*Member)(args...) : SQLRETURN(SQL_ERROR);
    }
};
}  // namespace odbc_detail

// SQLAllocHandle(...) inside namespace db calls through the table, with the same parameters.
#define KELVORA_ODBC_FORWARD(name) inline constexpr auto name = &odbc_detail::Forward<&OdbcApi::name>::call;
KELVORA_ODBC_ENTRY_POINTS(KELVORA_ODBC_FORWARD)
#undef KELVORA_ODBC_FORWARD

}  // namespace db
