#pragma once
// Schema upgrade and the six stored queries.
//
// The tables themselves come from schema.sql, built into the initial database "inidata.db" at build time; the
// program creates no table. The stored queries are not kept in the data file: CreateStoredQueries makes them as
// TEMP VIEWs of one connection, every time a connection opens (OpenDataFile does both).
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace pw {

// The three probe/change steps, in order; each change runs only when its probe fails (the column is missing).
// Then piece work stored with a one-digit month ("2027-3") gets it in two digits ("2027-03"); a data file is
// marked when that is done (PRAGMA user_version 1; a server database by the comment on its piece-work table,
// where its role owns the table) and not walked again.
// Then TEmployee.IDCard of an older file (15 characters) is widened to 18, keeping every row and key.
// Then the bundle tables (TBundle, TBundleCoupon, TScanKey) are added when the file lacks them, and the trail
// (TAudit; on a server with its functions and triggers, store/Trail.h).
// Then the pay rules' tables (PayRuleTables) are added when the file lacks them.
// Then the tables of dated prices and back pay (PriceTables) are added when the file lacks them.
// Then dates kept in another form than "yyyy-mm-dd" ("2025/1/20", "2025年1月20日") are rewritten in it, where
// the date rule reads them; other texts stay (TEmployee, TPay, TPayBak).
// Then the pay sheets get the worker's key (TPay.EmployeeID, TPayBak.EmployeeID), filled by the best match
// (name within the workshop, namesakes in order of their numbers), and the closing of months (TMonthClose and
// the triggers that hold a closed month) is added.
// Stops at the first failing change: false, *error = the database's own message.
bool ApplySchemaUpgrade(QSqlDatabase db, QString* error);

// The tables of the pay rules: rule columns, dated settings, workers' dated pay fields, attendance, the overtime
// kinds of piece-work rows and the calendar of rest days and holidays.
const QStringList& PayRuleTables();

// What the upgrade has to tell the user once (pay rows no worker could be matched to), since the last call; the
// list is emptied.
QStringList TakeSchemaUpgradeNotes();

// The tables of dated piece rates and back pay: TProcedurePrice, TBackPay.
const QStringList& PriceTables();

// VTaskPay (every piece-work row whose procedure exists, with TaskListID, ProcedureStyleID, the UnitPrice in
// force in the row's month and its Amount: the one place where piece work is priced), VPaidWork (its rows that
// are paid: the one place that says which), then the six stored queries VTaskList, Vcheck, VEmpProStyle,
// VEmpPro, VGetpay, VAllpay made from them, as TEMP VIEWs of this connection (existing ones of the connection
// are replaced). Names are matched without regard to letter case (vCheck, VAllPay, vempPro ...).
bool CreateStoredQueries(QSqlDatabase db, QString* error);

// The unit price in force in month (an SQL expression giving "yyyy-mm", a column or a "?") for the procedure of
// table alias procedure (a TProcedure row): its dated price (TProcedurePrice) of the latest FromMonth not after the
// month, else its UnitPrice. VTaskPay prices every piece-work row with it; a screen that prices procedures for one
// month uses it too.
QString PriceInForceExpression(const QString& procedure, const QString& month);

// The names of the stored queries (VTaskPay, VPaidWork and the six), in the order they are created.
QStringList StoredQueryNames();

// A column of the stored queries as they name it ("allquantity" → "AllQuantity"); other names as given.
QString StoredQueryColumnCase(const QString& name);

// For tests and tools: turns a data file made from the current initial database into one of the older initial
// database, without TStyle.Seq, TProLib.ProCode and TProcedure.ProCode (the columns the upgrade adds), without
// the bundle tables, the trail, the pay rules' tables, the pay sheets' worker key, the closing of months, the price
// tables, and without the upgrade's mark.
bool RemoveUpgradeColumns(QSqlDatabase db, QString* error);

// For tests and tools: the upgrade level the data file (PRAGMA user_version) or server database (the comment
// on its piece-work table) is marked with, and setting it (0: unmarked, as an older version left it).
int DataUpgradeLevel(QSqlDatabase db);
bool SetDataUpgradeLevel(QSqlDatabase db, int level, QString* error);

}  // namespace pw
