// Default templates for new stored code. The sample schema, tables and initials are neutral
// placeholders that the user replaces.
#include "foundation/startup.h"
#include "foundation/text_helpers.h"
#include <QStringList>

namespace {
const QString kFrame = QStringLiteral("-------------------------");

QString joinLines(const QStringList& lines) { return lines.join(kCrLf) + kCrLf; }

QString packageModel() {
    return joinLines({
        QStringLiteral("PACKAGE BODY APP_OWNER.[New Package] is"),
        kFrame,
        QStringLiteral(" -- ABC 2024 01 15 - Creado. Modelo de Package"),
        QStringLiteral(" -- XXX 2010 30 03 - Modificado: xxxx"),
        QStringLiteral(" -- Notas: "),
        QStringLiteral(" --    Este Package sirve para..."),
        QStringLiteral(" --    Este Package es llamado desde..."),
        kFrame,
        QStringLiteral("\tlinea binary_integer;"),
        QString(),
        QStringLiteral("PROCEDURE MODELO_PROC(pIdOrder IN number) is"),
        QStringLiteral("\tvName varchar2(100);"),
        QStringLiteral("Begin"),
        QStringLiteral("\tlinea := 10;"),
        QStringLiteral("\tBegin"),
        QStringLiteral("\t\tSelect NAME_ORDR into vName"),
        QStringLiteral("\t\t  from SAL_ORDR_01"),
        QStringLiteral("\t\t where ID_SALORDR01 = pIdOrder;"),
        QStringLiteral("\tEXCEPTION When OTHERS then "),
        QStringLiteral("\t\traise_application_error(-20101, 'Order ' || pIdOrder || ': ' || SqlErrM);"),
        QStringLiteral("\tEnd;"),
        QStringLiteral("\tlinea := 20;"),
        QStringLiteral("\tFOR r IN (Select ID_SALLINE01 from SAL_LINE_01 where RELA_SALORDR01 = pIdOrder) LOOP"),
        QStringLiteral("\t\traise_application_error(-20101, 'PACKAGE NUEVO. ' || r.ID_SALLINE01);"),
        QStringLiteral("\tEND LOOP;"),
        QStringLiteral("End;"),
        QString(),
        QStringLiteral("End; --PACKAGE"),
    });
}

QString viewModel() {
    return joinLines({
        QStringLiteral("VIEW APP_OWNER.SAL_VIEW_01 as"),
        kFrame,
        QStringLiteral(" -- ABC 2024 01 15 - Creado. Modelo de View"),
        QStringLiteral(" -- XXX 2010 30 03 - Modificado: xxxx"),
        QStringLiteral(" -- Notas: Esta View es usada para ..."),
        kFrame,
        QStringLiteral("Select\tA.ID_SALORDR01, A.NAME_ORDR, B.ID_SALLINE01, B.QTY_LINE"),
        QStringLiteral("\tfrom SAL_ORDR_01 A, SAL_LINE_01 B"),
        QStringLiteral("\twhere B.RELA_SALORDR01 = A.ID_SALORDR01"),
        QStringLiteral("\t\tand A.DATE_CANCEL is null"),
    });
}

QString triggerModel() {
    return joinLines({
        QStringLiteral("TRIGGER APP_OWNER.SAL_ORDR_01_TRG"),
        QStringLiteral("BEFORE  Insert/Update/Delete ON SAL_ORDR_01"),
        QStringLiteral("REFERENCING NEW AS NEW OLD As OLD"),
        QStringLiteral("For EACH ROW"),
        QStringLiteral("Begin"),
        kFrame,
        QStringLiteral(" -- ABC 2024 01 15 - Creado. Modelo de Trigger"),
        QStringLiteral(" -- Atencion: XXX"),
        kFrame,
        QStringLiteral("\tAPP_AUDIT.LOG_CHANGE('SAL_ORDR_01', 'NAME_ORDR', :OLD.NAME_ORDR, :NEW.NAME_ORDR);"),
        QStringLiteral("\tSelect SAL_ORDR_01_SEQ.nextval into APP_KEYS.NEXT_ID from dual;"),
        QStringLiteral("\t:NEW.ID_SALORDR01 := APP_KEYS.NEXT_ID;"),
        QStringLiteral("\tAPP_QUEUE.DEFER_ACTION('SAL_ORDR_01', :NEW.ID_SALORDR01);"),
        QStringLiteral("End;"),
    });
}
}  // namespace

QString DefaultModelText(const QString& fileName) {
    if (fileName.compare(QStringLiteral("Model.Package.txt"), Qt::CaseInsensitive) == 0) return packageModel();
    if (fileName.compare(QStringLiteral("Model.View.txt"), Qt::CaseInsensitive) == 0) return viewModel();
    if (fileName.compare(QStringLiteral("Model.Trigger.txt"), Qt::CaseInsensitive) == 0) return triggerModel();
    return {};
}
