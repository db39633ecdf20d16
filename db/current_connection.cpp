#include "db/current_connection.h"
#include "foundation/app_context.h"

ConnectionRecord& CurrentConnection() {
    return ContextPart(App().connection);
}

void ChooseDialect(ConnectionRecord& cc, const QString& identifierQuote) {
    cc.dialect = db::MakeDialect(cc.engine, identifierQuote);
}

const db::Dialect& CurrentDialect() {
    ConnectionRecord& cc = CurrentConnection();
    if (!cc.dialect || cc.dialect->engine() != cc.engine) ChooseDialect(cc);
    return *cc.dialect;
}
