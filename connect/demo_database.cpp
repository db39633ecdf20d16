/*
 * Builds the demo SQLite database on disk. DemoDatabaseStatements supplies the schema and sample
 * rows in dependency order. CreateDemoDatabase runs them on a fresh SQLite connection inside one
 * transaction and deletes the partly written file on any failure. DemoDatabasePath and
 * DemoServerText give the file's location and the server text that reaches it.
 */
#include "connect/demo_database.h"
#include "db/connection.h"
#include "foundation/paths.h"
#include "foundation/startup.h"
#include <QFile>
#include <QFileInfo>
#include <QStringList>

QString DemoDatabasePath() { return DataPath(kDemoDatabaseFile); }

QString DemoServerText(const QString& databasePath) {
    return SqliteServerText(databasePath);
}

// Order matters: each table is created before any table whose references name it, and each insert
// comes after its table. The order lines point only at orders 1 to 5 and products 1 to 6, all
// inserted earlier.
QStringList DemoDatabaseStatements() {
    return {
        // Countries, customers, products, orders and their lines.
        QStringLiteral("create table GEN_PAIS_01 (ID_GENPAIS01 integer primary key, NOMBRE varchar(60) not null, "
                       "CODIGO_ISO char(2) not null)"),
        QStringLiteral("create table VEN_CLIE_01 (ID_VENCLIE01 integer primary key, NOMBRE varchar(80) not null, "
                       "EMAIL varchar(120), FECHA_ALTA date, "
                       "RELA_GENPAIS01 integer references GEN_PAIS_01(ID_GENPAIS01))"),
        QStringLiteral("create table INV_PROD_01 (ID_INVPROD01 integer primary key, DESCRIPCION varchar(100) not null, "
                       "PRECIO numeric(12,2) not null, STOCK integer not null default 0)"),
        QStringLiteral("create table VEN_PEDI_01 (ID_VENPEDI01 integer primary key, FECHA date not null, "
                       "ESTADO varchar(12) not null, RELA_VENCLIE01 integer not null references VEN_CLIE_01(ID_VENCLIE01))"),
        QStringLiteral("create table VEN_PEDI_02 (ID_VENPEDI02 integer primary key, CANTIDAD integer not null, "
                       "PRECIO numeric(12,2) not null, "
                       "RELA_VENPEDI01 integer not null references VEN_PEDI_01(ID_VENPEDI01), "
                       "RELA_INVPROD01 integer not null references INV_PROD_01(ID_INVPROD01))"),
        QStringLiteral("insert into GEN_PAIS_01 values (1, 'Argentina', 'AR'), (2, 'España', 'ES'), (3, 'Chile', 'CL'), "
                       "(4, 'Uruguay', 'UY')"),
        QStringLiteral("insert into VEN_CLIE_01 values "
                       "(1, 'Distribuidora Norte', 'compras@norte.example', '2023-02-14', 1), "
                       "(2, 'Ferretería El Tornillo', 'pedidos@tornillo.example', '2023-05-03', 2), "
                       "(3, 'Mercado Central', NULL, '2023-09-21', 3), "
                       "(4, 'Papelera del Sur', 'ventas@papelera.example', '2024-01-08', 4), "
                       "(5, 'Almacén Don Pedro', NULL, '2024-03-30', 1)"),
        QStringLiteral("insert into INV_PROD_01 values (1, 'Tornillo 6 mm x 40', 0.15, 5000), "
                       "(2, 'Martillo carpintero', 12.50, 40), (3, 'Cinta métrica 5 m', 7.90, 85), "
                       "(4, 'Resma papel A4', 4.75, 300), (5, 'Taladro percutor', 89.00, 12), "
                       "(6, 'Guantes de trabajo', 3.20, 150)"),
        QStringLiteral("insert into VEN_PEDI_01 values (1, '2024-04-02', 'ENTREGADO', 1), (2, '2024-04-05', 'ENTREGADO', 2), "
                       "(3, '2024-04-11', 'PENDIENTE', 1), (4, '2024-04-18', 'ANULADO', 3), "
                       "(5, '2024-04-22', 'PENDIENTE', 4)"),
        QStringLiteral("insert into VEN_PEDI_02 values (1, 1000, 0.15, 1, 1), (2, 4, 12.50, 1, 2), (3, 10, 7.90, 2, 3), "
                       "(4, 2, 89.00, 2, 5), (5, 50, 4.75, 3, 4), (6, 20, 3.20, 3, 6), (7, 1, 89.00, 4, 5), "
                       "(8, 3, 12.50, 5, 2), (9, 500, 0.15, 5, 1)"),
        QStringLiteral("create index VEN_PEDI_01_IX1 on VEN_PEDI_01 (RELA_VENCLIE01, FECHA)"),
        QStringLiteral("create view VEN_PEDI_V1 as "
                       "select P.ID_VENPEDI01, P.FECHA, P.ESTADO, C.NOMBRE as CLIENTE, "
                       "sum(L.CANTIDAD * L.PRECIO) as TOTAL "
                       "from VEN_PEDI_01 P join VEN_CLIE_01 C on C.ID_VENCLIE01 = P.RELA_VENCLIE01 "
                       "join VEN_PEDI_02 L on L.RELA_VENPEDI01 = P.ID_VENPEDI01 "
                       "group by P.ID_VENPEDI01, P.FECHA, P.ESTADO, C.NOMBRE"),
    };
}

bool CreateDemoDatabase(const QString& databasePath, QString* error) {
    // An existing file is taken as the demo database without being opened, so a later start does
    // nothing and returns true.
    if (QFileInfo::exists(databasePath)) return true;
    // Every failure path goes through here. The reason is passed out when error is given, and the
    // file is deleted so that a half-built database is never taken as complete by the existence
    // check above.
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        QFile::remove(databasePath);
        return false;
    };
    {
        // The inner block destroys the connection before the function returns.
        std::unique_ptr<db::Connection> connection = db::CreateSqliteConnection();
        if (!connection->open(SqliteConnectionString(databasePath), QString(), QString()))
            return fail(connection->errorText());
        // One transaction covers every statement, so a failure before commit keeps none of them.
        if (!connection->beginTransaction()) return fail(connection->errorText());
        for (const QString& statement : DemoDatabaseStatements()) {
            if (!connection->execute(statement)) {
                // The error text is read before the connection is closed and the file removed.
                const QString why = connection->errorText();
                connection->close();
                return fail(why);
            }
        }
        if (!connection->commit()) return fail(connection->errorText());
        connection->close();
    }
    return true;
}
