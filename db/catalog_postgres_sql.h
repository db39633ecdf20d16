#pragma once
// The catalogue queries of the PostgreSQL catalogue. "$REL" stands for a relation's oid and
// "$PROCS" for a list of routine oids, both numbers read from the server.
#include "db/catalog.h"

namespace db::postgres_sql {

// type, type, owner, owner, pattern -> type, owner, name, status
inline const QString kObjects = QStringLiteral(R"(select type, owner, name, status from (
 select case c.relkind when 'v' then 'VIEW' when 'm' then 'MATERIALIZED VIEW' when 'i' then 'INDEX' when 'I' then 'INDEX'
   when 'S' then 'SEQUENCE' else 'TABLE' end as type, n.nspname::text as owner, c.relname::text as name,
   case when exists (select 1 from pg_index x where x.indexrelid = c.oid and not x.indisvalid) then 'INVALID' else 'VALID' end as status
 from pg_class c join pg_namespace n on n.oid = c.relnamespace
 where c.relkind in ('r', 'p', 'f', 'v', 'm', 'i', 'I', 'S')
 union all
 select case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end, n.nspname::text, p.proname::text, 'VALID'
 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
 where p.prokind in ('f', 'p')
 union all
 select 'TRIGGER', n.nspname::text, t.tgname::text, case t.tgenabled when 'D' then 'DISABLED' else 'VALID' end
 from pg_trigger t join pg_class c on c.oid = t.tgrelid join pg_namespace n on n.oid = c.relnamespace
 where not t.tgisinternal
 union all
 select 'TYPE', n.nspname::text, t.typname::text, 'VALID'
 from pg_type t join pg_namespace n on n.oid = t.typnamespace
 where t.typtype in ('e', 'd', 'r')
    or (t.typtype = 'c' and exists (select 1 from pg_class k where k.oid = t.typrelid and k.relkind = 'c'))
) o
where (? = '' or o.type = upper(?))
  and (case ? when '' then o.owner = current_schema()
              when '*' then o.owner not in ('pg_catalog', 'information_schema') and o.owner not like 'pg\_toast%'
                            and o.owner not like 'pg\_temp%'
              else o.owner = ? end)
  and o.name like ?
order by o.type, o.name, o.owner)");

// Completion's reads. -> type, owner, name of every owner but the server's own
inline const QString kCompletionObjects = QStringLiteral(R"(select case c.relkind when 'v' then 'VIEW' when 'm' then 'VIEW'
   when 'S' then 'SEQUENCE' else 'TABLE' end, n.nspname::text, c.relname::text
 from pg_class c join pg_namespace n on n.oid = c.relnamespace
 where c.relkind in ('r', 'p', 'f', 'v', 'm', 'S') and n.nspname not in ('pg_catalog', 'information_schema')
   and n.nspname not like 'pg\_toast%' and n.nspname not like 'pg\_temp%'
union
select case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end, n.nspname::text, p.proname::text
 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
 where p.prokind in ('f', 'p') and n.nspname not in ('pg_catalog', 'information_schema')
   and n.nspname not like 'pg\_toast%' and n.nspname not like 'pg\_temp%')");

// owner, owner, table, table -> table, column, type; owner '' the current schema, table '' every one
inline const QString kOwnerColumns = QStringLiteral(R"(select c.relname::text, a.attname::text, format_type(a.atttypid, a.atttypmod)
 from pg_attribute a join pg_class c on c.oid = a.attrelid join pg_namespace n on n.oid = c.relnamespace
 where n.nspname = (case when ? = '' then current_schema() else ? end) and c.relkind in ('r', 'p', 'f', 'v', 'm')
   and (? = '' or c.relname = ?) and a.attnum > 0 and not a.attisdropped
 order by c.relname, a.attnum)");

// owner, owner, name -> name, kind, arguments, result
inline const QString kRoutines = QStringLiteral(R"(select p.proname::text, case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end,
 pg_get_function_arguments(p.oid), case when p.prokind = 'p' then '' else pg_get_function_result(p.oid) end
 from pg_proc p join pg_namespace n on n.oid = p.pronamespace
 where n.nspname = (case when ? = '' then current_schema() else ? end) and p.proname = ? and p.prokind in ('f', 'p')
 order by p.oid)");

// comment, persistence, partition key, storage options; for a partition its parent (as the
// search path names it) and bounds
inline const QString kTableHead = QStringLiteral(R"(select obj_description(c.oid, 'pg_class'), c.relpersistence::text,
 case when c.relkind = 'p' then 'PARTITION BY ' || pg_get_partkeydef(c.oid) end, array_to_string(c.reloptions, ', '),
 case when c.relispartition then (select h.inhparent::regclass::text from pg_inherits h where h.inhrelid = c.oid) end,
 case when c.relispartition then pg_get_expr(c.relpartbound, c.oid, true) end
from pg_class c where c.oid = $REL)");

// What a partition has from its parent and what comes back with it when it is made a partition:
// kind ('i' index, 't' trigger), name
inline const QString kFromParent = QStringLiteral(R"(select 'i', ic.relname::text from pg_index i join pg_class ic on ic.oid = i.indexrelid
 where i.indrelid = $REL and exists (select 1 from pg_inherits h where h.inhrelid = i.indexrelid)
union all
select 't', t.tgname::text from pg_trigger t
 where t.tgrelid = $REL and coalesce((to_jsonb(t) ->> 'tgparentid')::oid, 0) <> 0)");

// name, type, not null, default or generation expression, identity, generated, collation when not
// the type's, comment, serial type (a default drawing from the column's own sequence), key position,
// an identity's start and step when not the defaults
inline const QString kColumns = QStringLiteral(R"(select a.attname::text, format_type(a.atttypid, a.atttypmod), a.attnotnull::int,
 pg_get_expr(d.adbin, d.adrelid), a.attidentity::text, a.attgenerated::text,
 case when a.attcollation <> t.typcollation then co.collname::text end, col_description(a.attrelid, a.attnum),
 case when own.seq is not null and exists (select 1 from pg_depend dd where dd.classid = 'pg_attrdef'::regclass
        and dd.objid = d.oid and dd.refclassid = 'pg_class'::regclass and dd.refobjid = own.seq)
      then case t.typname when 'int2' then 'smallserial' when 'int4' then 'serial' when 'int8' then 'bigserial' end end,
 coalesce((select array_position(k.conkey, a.attnum) from pg_constraint k where k.conrelid = a.attrelid and k.contype = 'p'), 0),
 (select concat_ws(' ', case when q.seqstart <> case when q.seqincrement > 0 then q.seqmin else q.seqmax end
                             then 'START WITH ' || q.seqstart end,
                        case when q.seqincrement <> 1 then 'INCREMENT BY ' || q.seqincrement end)
    from pg_depend s join pg_sequence q on q.seqrelid = s.objid
   where a.attidentity <> '' and s.classid = 'pg_class'::regclass and s.refclassid = 'pg_class'::regclass
     and s.refobjid = a.attrelid and s.refobjsubid = a.attnum and s.deptype = 'i' limit 1)
from pg_attribute a join pg_type t on t.oid = a.atttypid
left join pg_attrdef d on d.adrelid = a.attrelid and d.adnum = a.attnum
left join pg_collation co on co.oid = a.attcollation
left join lateral (select s.objid as seq from pg_depend s join pg_class q on q.oid = s.objid and q.relkind = 'S'
   where s.classid = 'pg_class'::regclass and s.refclassid = 'pg_class'::regclass and s.refobjid = a.attrelid
     and s.refobjsubid = a.attnum and s.deptype = 'a' limit 1) own on true
where a.attrelid = $REL and a.attnum > 0 and not a.attisdropped
order by a.attnum)");

// Sequences the defaults draw from that no column of the table owns: schema, name
inline const QString kForeignSequences = QStringLiteral(R"(select distinct qn.nspname::text, q.relname::text
from pg_attrdef d
join pg_depend dd on dd.classid = 'pg_attrdef'::regclass and dd.objid = d.oid and dd.refclassid = 'pg_class'::regclass
join pg_class q on q.oid = dd.refobjid and q.relkind = 'S'
join pg_namespace qn on qn.oid = q.relnamespace
where d.adrelid = $REL
  and not exists (select 1 from pg_depend s where s.classid = 'pg_class'::regclass and s.objid = q.oid
                    and s.refobjid = $REL and s.deptype = 'a')
order by 1, 2)");

// kind, name, columns (json), check expression, referenced schema, table, columns (json), on delete, on update
inline const QString kConstraints = QStringLiteral(R"(select k.contype::text, k.conname::text,
 (select json_agg(a.attname order by o.n) from unnest(k.conkey) with ordinality o(attnum, n)
    join pg_attribute a on a.attrelid = k.conrelid and a.attnum = o.attnum),
 pg_get_expr(k.conbin, k.conrelid, true), rn.nspname::text, r.relname::text,
 (select json_agg(a.attname order by o.n) from unnest(k.confkey) with ordinality o(attnum, n)
    join pg_attribute a on a.attrelid = k.confrelid and a.attnum = o.attnum),
 k.confdeltype::text, k.confupdtype::text
from pg_constraint k
left join pg_class r on r.oid = k.confrelid
left join pg_namespace rn on rn.oid = r.relnamespace
where k.conrelid = $REL and k.contype in ('p', 'u', 'c', 'f')
order by k.contype, k.conname)");

// name, unique, primary, made by a constraint, key columns (json: names as stored, expressions as
// SQL, " DESC" appended), predicate, DDL
inline const QString kIndexes = QStringLiteral(R"(select ic.relname::text, i.indisunique::int, i.indisprimary::int,
 (exists (select 1 from pg_constraint k where k.conindid = i.indexrelid and k.conrelid = i.indrelid
            and k.contype in ('p', 'u', 'x')))::int,
 (select json_agg(coalesce((select a.attname::text from pg_attribute a
                              where a.attrelid = i.indrelid and a.attnum = i.indkey[o.n - 1] and a.attnum > 0),
                           pg_get_indexdef(i.indexrelid, o.n, true))
                  || case when i.indoption[o.n - 1] & 1 = 1 then ' DESC' else '' end order by o.n)
    from generate_series(1, i.indnkeyatts::int) o(n)),
 pg_get_expr(i.indpred, i.indrelid, true), pg_get_indexdef(i.indexrelid)
from pg_index i join pg_class ic on ic.oid = i.indexrelid
where i.indrelid = $REL
order by ic.relname)");

// Objects that use a relation ($REL) or routines ($PROCS): type, owner, name
inline const QString kUsedBy = QStringLiteral(R"(select distinct type, owner, name from (
 select case v.relkind when 'm' then 'MATERIALIZED VIEW' else 'VIEW' end as type, vn.nspname::text as owner, v.relname::text as name
 from pg_depend d join pg_rewrite w on w.oid = d.objid join pg_class v on v.oid = w.ev_class
 join pg_namespace vn on vn.oid = v.relnamespace
 where d.classid = 'pg_rewrite'::regclass and v.oid <> $REL
   and ((d.refclassid = 'pg_class'::regclass and d.refobjid = $REL)
     or (d.refclassid = 'pg_proc'::regclass and d.refobjid in ($PROCS)))
 union all
 select case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end, n.nspname::text, p.proname::text
 from pg_depend d join pg_proc p on p.oid = d.objid join pg_namespace n on n.oid = p.pronamespace
 where d.classid = 'pg_proc'::regclass and d.deptype = 'n' and p.oid not in ($PROCS)
   and ((d.refclassid = 'pg_class'::regclass and d.refobjid = $REL)
     or (d.refclassid = 'pg_proc'::regclass and d.refobjid in ($PROCS)))
 union all
 select 'TRIGGER', n.nspname::text, t.tgname::text
 from pg_trigger t join pg_class c on c.oid = t.tgrelid join pg_namespace n on n.oid = c.relnamespace
 where not t.tgisinternal and (t.tgrelid = $REL or t.tgfoid in ($PROCS))
 union all
 select 'TABLE', n.nspname::text, c.relname::text
 from pg_constraint k join pg_class c on c.oid = k.conrelid join pg_namespace n on n.oid = c.relnamespace
 where k.contype = 'f' and k.confrelid = $REL and k.conrelid <> $REL
 union all
 select 'TABLE', n.nspname::text, c.relname::text
 from pg_depend d join pg_attrdef ad on ad.oid = d.objid join pg_class c on c.oid = ad.adrelid
 join pg_namespace n on n.oid = c.relnamespace
 where d.classid = 'pg_attrdef'::regclass and d.refclassid = 'pg_class'::regclass and d.refobjid = $REL
   and c.oid <> $REL
) o
order by type, owner, name)");

// Objects a relation ($REL) or routines ($PROCS) use: type, owner, name
inline const QString kUses = QStringLiteral(R"(with refs as (
 select d.refclassid, d.refobjid from pg_depend d
 where d.deptype = 'n' and (
      (d.classid = 'pg_class'::regclass and d.objid = $REL)
   or (d.classid = 'pg_rewrite'::regclass and d.objid in (select oid from pg_rewrite where ev_class = $REL))
   or (d.classid = 'pg_attrdef'::regclass and d.objid in (select oid from pg_attrdef where adrelid = $REL))
   or (d.classid = 'pg_constraint'::regclass and d.objid in (select oid from pg_constraint where conrelid = $REL))
   or (d.classid = 'pg_trigger'::regclass and d.objid in (select oid from pg_trigger where tgrelid = $REL and not tgisinternal))
   or (d.classid = 'pg_proc'::regclass and d.objid in ($PROCS)))
)
select distinct type, owner, name from (
 select case c.relkind when 'v' then 'VIEW' when 'm' then 'MATERIALIZED VIEW' when 'S' then 'SEQUENCE' else 'TABLE' end as type,
   n.nspname::text as owner, c.relname::text as name
 from refs join pg_class c on refs.refclassid = 'pg_class'::regclass and c.oid = refs.refobjid
 join pg_namespace n on n.oid = c.relnamespace
 where c.oid <> $REL and c.relkind in ('r', 'p', 'f', 'v', 'm', 'S')
 union all
 select case p.prokind when 'p' then 'PROCEDURE' else 'FUNCTION' end, n.nspname::text, p.proname::text
 from refs join pg_proc p on refs.refclassid = 'pg_proc'::regclass and p.oid = refs.refobjid
 join pg_namespace n on n.oid = p.pronamespace
 where p.oid not in ($PROCS) and p.prokind in ('f', 'p')
 union all
 select 'TYPE', n.nspname::text, t.typname::text
 from refs join pg_type t on refs.refclassid = 'pg_type'::regclass and t.oid = refs.refobjid
 join pg_namespace n on n.oid = t.typnamespace
 where t.typtype in ('e', 'd', 'r')
    or (t.typtype = 'c' and exists (select 1 from pg_class k where k.oid = t.typrelid and k.relkind = 'c'))
) o
where owner not in ('pg_catalog', 'information_schema')
order by type, owner, name)");

// id, user, status, machine, program, database, since, statement
inline const QString kSessions = QStringLiteral(R"(select pid::text, usename::text,
 case state when 'active' then 'ACTIVE' when 'idle' then 'INACTIVE' else upper(coalesce(state, '')) end,
 coalesce(client_hostname, host(client_addr), 'local'), application_name::text, datname::text, backend_start, query
from pg_stat_activity
where backend_type = 'client backend'
order by backend_start, pid)");

// session, schema, object, mode, granted, blocked by. A session waiting for a row waits on the
// holder's transaction; the row's table is the one of the tuple lock it holds meanwhile.
inline const QString kLocks = QStringLiteral(R"(select l.pid::text, n.nspname::text, c.relname::text, l.mode::text, l.granted::int,
 case when not l.granted then (select min(b)::text from unnest(pg_blocking_pids(l.pid)) b) end
from pg_locks l
left join pg_class c on c.oid = coalesce(l.relation, case when not l.granted then
   (select t.relation from pg_locks t where t.pid = l.pid and t.locktype = 'tuple' limit 1) end)
left join pg_namespace n on n.oid = c.relnamespace
where l.pid is not null and l.pid <> pg_backend_pid() and l.locktype in ('relation', 'tuple', 'transactionid')
  and (n.nspname is null or n.nspname not in ('pg_catalog', 'information_schema'))
order by l.granted, l.pid, n.nspname, c.relname)");

// The "DB Sessions" window's text: the sessions, and the statements that end the active
// sessions of other users logged on more than 5 minutes ago.
inline const QString kSessionsText = QStringLiteral(R"(-- SESSIONS - PostgreSQL
-- Within a transaction the server shows the sessions as it first read them: after Commit or
-- Rollback, or select pg_stat_clear_snapshot(), they are read anew.
select backend_start as logon_time, pid, usename as username, state as status
, array_to_string(pg_blocking_pids(pid), ',') as blocked_by, wait_event_type, wait_event
, query as sql
, coalesce(client_hostname, host(client_addr), 'local') as machine, application_name as program, datname
from pg_stat_activity
where backend_type = 'client backend'
-- and state = 'active'
order by blocked_by, logon_time, status
--*--
-- END SESSIONS active for more than 5 minutes
select 'select pg_terminate_backend(' || pid || ');'
from pg_stat_activity
where backend_type = 'client backend'
and state = 'active'
and usename <> current_user
and backend_start < now() - interval '5 minutes'
--*--
)");

// The "DB Locks" window's text: every lock of the other sessions, with whom a waiting one waits for.
inline const QString kLocksText = QStringLiteral(R"(-- LOCKS - PostgreSQL
select n.nspname as owner, c.relname as object_name
, l.pid, a.usename as username, a.state as status, a.backend_start as logon_time
, l.locktype, l.mode, l.granted
, array_to_string(pg_blocking_pids(l.pid), ',') as blocked_by
, a.query as sql
, a.application_name as program, coalesce(a.client_hostname, host(a.client_addr), 'local') as machine
from pg_locks l
left join pg_stat_activity a on a.pid = l.pid
left join pg_class c on c.oid = l.relation
left join pg_namespace n on n.oid = c.relnamespace
where l.pid <> pg_backend_pid()
order by l.granted, l.pid
)");

// The error of a failed compile of statement with its line and column. The driver passes on the
// server's message but not its position: the position is found from the token the message names,
// asking the server which of the token's places in a PL/pgSQL body it stopped at.
CompileError CompileErrorOf(Connection& c, const QString& statement, const QString& description);

}  // namespace db::postgres_sql
