-- Schema of the data file.
--
-- The initial database "inidata.db" is built from this script and inidata.sql at build time; the program
-- itself creates no table (Schema.cpp's start-up upgrade adds three columns to old files and widens their IDCard).
--
-- Conventions:
--   AutoNumber  INTEGER PRIMARY KEY AUTOINCREMENT (a deleted key is never handed out again)
--   Long, Short INTEGER        Double  REAL        Bool  BOOLEAN 0/1 (default 0, as an Access yes/no)
--   DateTime    DATETIME holding ISO-8601 text ("yyyy-MM-dd")
--   Text(n)     VARCHAR(n) COLLATE NOCASE, with a named CHECK on length() so that over-long text is refused
--               with a message that names the column ("CHECK constraint failed: TEmployee.Employee 最多 10 个字符")
-- Column names "1" .. "90" must be quoted in statements. Keep this file free of statement-internal ";" in
-- comments: it is read by the sqlite3 shell.

-- Workshops (车间).
CREATE TABLE "TGroup" (
  "GroupID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "GroupName" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TGroup.GroupName 最多 10 个字符" CHECK (length("GroupName") <= 10)
);

-- Employees.
CREATE TABLE "TEmployee" (
  "EmployeeID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "EmployeeNo" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.EmployeeNo 最多 50 个字符" CHECK (length("EmployeeNo") <= 50),
  "Employee" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TEmployee.Employee 最多 10 个字符" CHECK (length("Employee") <= 10),
  "ForeGift" BOOLEAN DEFAULT 0,
  "Availability" BOOLEAN DEFAULT 0,
  "YearMonth" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.YearMonth 最多 50 个字符" CHECK (length("YearMonth") <= 50),
  "GroupID" INTEGER,
  "Sex" VARCHAR(4) COLLATE NOCASE CONSTRAINT "TEmployee.Sex 最多 4 个字符" CHECK (length("Sex") <= 4),
  "Salary" REAL,
  "Marry" BOOLEAN DEFAULT 0,
  "Birthday" DATETIME,
  "IDCard" VARCHAR(18) COLLATE NOCASE CONSTRAINT "TEmployee.IDCard 最多 18 个字符" CHECK (length("IDCard") <= 18),
  "Bank" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TEmployee.Bank 最多 255 个字符" CHECK (length("Bank") <= 255),
  "AccountNo" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.AccountNo 最多 50 个字符" CHECK (length("AccountNo") <= 50),
  "Account" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.Account 最多 50 个字符" CHECK (length("Account") <= 50),
  "Education" VARCHAR(12) COLLATE NOCASE CONSTRAINT "TEmployee.Education 最多 12 个字符" CHECK (length("Education") <= 12),
  "Speciality" VARCHAR(30) COLLATE NOCASE CONSTRAINT "TEmployee.Speciality 最多 30 个字符" CHECK (length("Speciality") <= 30),
  "QQ" VARCHAR(14) COLLATE NOCASE CONSTRAINT "TEmployee.QQ 最多 14 个字符" CHECK (length("QQ") <= 14),
  "MobilePhone" VARCHAR(14) COLLATE NOCASE CONSTRAINT "TEmployee.MobilePhone 最多 14 个字符" CHECK (length("MobilePhone") <= 14),
  "OfficeTel" VARCHAR(14) COLLATE NOCASE CONSTRAINT "TEmployee.OfficeTel 最多 14 个字符" CHECK (length("OfficeTel") <= 14),
  "HomeTel" VARCHAR(14) COLLATE NOCASE CONSTRAINT "TEmployee.HomeTel 最多 14 个字符" CHECK (length("HomeTel") <= 14),
  "Address" VARCHAR(100) COLLATE NOCASE CONSTRAINT "TEmployee.Address 最多 100 个字符" CHECK (length("Address") <= 100),
  "DateOfHire" DATETIME,
  "DateOfOver" DATETIME,
  "dimissionType" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.dimissionType 最多 50 个字符" CHECK (length("dimissionType") <= 50),
  "ContractTime" INTEGER,
  "EmpType" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.EmpType 最多 50 个字符" CHECK (length("EmpType") <= 50),
  "Memo" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TEmployee.Memo 最多 255 个字符" CHECK (length("Memo") <= 255),
  "Jobs" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.Jobs 最多 50 个字符" CHECK (length("Jobs") <= 50),
  "PY" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.PY 最多 50 个字符" CHECK (length("PY") <= 50),
  "wb" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.wb 最多 50 个字符" CHECK (length("wb") <= 50),
  "PYJ" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.PYJ 最多 50 个字符" CHECK (length("PYJ") <= 50),
  "wbj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TEmployee.wbj 最多 50 个字符" CHECK (length("wbj") <= 50)
);

-- Classes of the data dictionary; rows come with the initial database.
CREATE TABLE "tDic" (
  "Data_class_Code" VARCHAR(20) COLLATE NOCASE CONSTRAINT "tDic.Data_class_Code 最多 20 个字符" CHECK (length("Data_class_Code") <= 20),
  "Data_name" VARCHAR(50) COLLATE NOCASE CONSTRAINT "tDic.Data_name 最多 50 个字符" CHECK (length("Data_name") <= 50)
);

-- Entries of the data dictionary.
CREATE TABLE "tDicDtl" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "DictName" VARCHAR(100) COLLATE NOCASE CONSTRAINT "tDicDtl.DictName 最多 100 个字符" CHECK (length("DictName") <= 100),
  "DataClassCode" VARCHAR(20) COLLATE NOCASE CONSTRAINT "tDicDtl.DataClassCode 最多 20 个字符" CHECK (length("DataClassCode") <= 20)
);

-- Library of process names.
CREATE TABLE "TProLib" (
  "ProID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "ProName" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProLib.ProName 最多 50 个字符" CHECK (length("ProName") <= 50),
  "Color" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TProLib.Color 最多 10 个字符" CHECK (length("Color") <= 10),
  "UnitPrice" REAL,
  "UnitNumber" INTEGER,
  "wb" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProLib.wb 最多 50 个字符" CHECK (length("wb") <= 50),
  "py" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProLib.py 最多 50 个字符" CHECK (length("py") <= 50),
  "wbj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProLib.wbj 最多 50 个字符" CHECK (length("wbj") <= 50),
  "pyj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProLib.pyj 最多 50 个字符" CHECK (length("pyj") <= 50),
  "ProCode" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProLib.ProCode 最多 50 个字符" CHECK (length("ProCode") <= 50)
);

-- Product styles (款号).
CREATE TABLE "TStyle" (
  "StyleID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "StyleName" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TStyle.StyleName 最多 50 个字符" CHECK (length("StyleName") <= 50),
  "Color" VARCHAR(20) COLLATE NOCASE CONSTRAINT "TStyle.Color 最多 20 个字符" CHECK (length("Color") <= 20),
  "OfContract" VARCHAR(20) COLLATE NOCASE CONSTRAINT "TStyle.OfContract 最多 20 个字符" CHECK (length("OfContract") <= 20),
  "TotalQuantity" REAL,
  "Enable" BOOLEAN DEFAULT 0,
  "TotalPrice" REAL,
  "Seq" INTEGER DEFAULT 0,
  "py" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TStyle.py 最多 50 个字符" CHECK (length("py") <= 50),
  "wb" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TStyle.wb 最多 50 个字符" CHECK (length("wb") <= 50),
  "pyj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TStyle.pyj 最多 50 个字符" CHECK (length("pyj") <= 50),
  "wbj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TStyle.wbj 最多 50 个字符" CHECK (length("wbj") <= 50)
);

-- Procedures of a style with their piece rates.
CREATE TABLE "TProcedure" (
  "ProcedureID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "StyleID" INTEGER,
  "ProID" INTEGER,
  "ProName" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProcedure.ProName 最多 50 个字符" CHECK (length("ProName") <= 50),
  "Unitlayer" INTEGER,
  "Color" VARCHAR(20) COLLATE NOCASE CONSTRAINT "TProcedure.Color 最多 20 个字符" CHECK (length("Color") <= 20),
  "UnitPrice" REAL,
  "ReturnPrice" REAL,
  "wb" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProcedure.wb 最多 50 个字符" CHECK (length("wb") <= 50),
  "py" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProcedure.py 最多 50 个字符" CHECK (length("py") <= 50),
  "wbj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProcedure.wbj 最多 50 个字符" CHECK (length("wbj") <= 50),
  "pyj" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProcedure.pyj 最多 50 个字符" CHECK (length("pyj") <= 50),
  "sec" REAL,
  "TestPrice" REAL,
  "UnitNumber" INTEGER,
  "ProCode" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TProcedure.ProCode 最多 50 个字符" CHECK (length("ProCode") <= 50)
);

-- Piece-work rows.
CREATE TABLE "TTaskList" (
  "TaskListID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "EmployeeID" INTEGER,
  "StyleID" INTEGER,
  "ProcedureID" INTEGER,
  "Quantity" REAL,
  "YearMonth" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTaskList.YearMonth 最多 50 个字符" CHECK (length("YearMonth") <= 50),
  "Day" INTEGER
);

-- The pay sheet: one row per employee and month. No key of its own (rows are numbered by EmployeeNo
-- within a run); TPayBak has exactly the same columns so whole rows copy between the two by name. EmployeeID is
-- the worker's key (TEmployee), filled by the pay run and never shown: names repeat, keys do not.
CREATE TABLE "TPay" (
  "EmployeeNo" INTEGER,
  "Employee" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.Employee 最多 50 个字符" CHECK (length("Employee") <= 50),
  "GroupName" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.GroupName 最多 50 个字符" CHECK (length("GroupName") <= 50),
  "Jobs" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.Jobs 最多 50 个字符" CHECK (length("Jobs") <= 50),
  "EmpType" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.EmpType 最多 50 个字符" CHECK (length("EmpType") <= 50),
  "Bank" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TPay.Bank 最多 255 个字符" CHECK (length("Bank") <= 255),
  "AccountNo" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.AccountNo 最多 50 个字符" CHECK (length("AccountNo") <= 50),
  "Account" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.Account 最多 50 个字符" CHECK (length("Account") <= 50),
  "DateOfHire" DATETIME,
  "DateOfOver" DATETIME,
  "dimissionType" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.dimissionType 最多 50 个字符" CHECK (length("dimissionType") <= 50),
  "Salary" REAL,
  "Pay" REAL,
  "1" REAL,
  "2" REAL,
  "3" REAL,
  "4" REAL,
  "5" REAL,
  "6" REAL,
  "7" REAL,
  "8" REAL,
  "9" REAL,
  "10" REAL,
  "11" REAL,
  "12" REAL,
  "13" REAL,
  "14" REAL,
  "15" REAL,
  "16" REAL,
  "17" REAL,
  "18" REAL,
  "19" REAL,
  "20" REAL,
  "21" REAL,
  "22" REAL,
  "23" REAL,
  "24" REAL,
  "25" REAL,
  "26" REAL,
  "27" REAL,
  "28" REAL,
  "29" REAL,
  "30" REAL,
  "Memo" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TPay.Memo 最多 255 个字符" CHECK (length("Memo") <= 255),
  "Signature" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPay.Signature 最多 50 个字符" CHECK (length("Signature") <= 50),
  "YearMonth" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TPay.YearMonth 最多 10 个字符" CHECK (length("YearMonth") <= 10),
  "GroupID" INTEGER,
  "EmployeeID" INTEGER
);

-- Archive of pay sheets: the columns of TPay.
CREATE TABLE "TPayBak" (
  "EmployeeNo" INTEGER,
  "Employee" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.Employee 最多 50 个字符" CHECK (length("Employee") <= 50),
  "GroupName" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.GroupName 最多 50 个字符" CHECK (length("GroupName") <= 50),
  "Jobs" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.Jobs 最多 50 个字符" CHECK (length("Jobs") <= 50),
  "EmpType" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.EmpType 最多 50 个字符" CHECK (length("EmpType") <= 50),
  "Bank" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TPayBak.Bank 最多 255 个字符" CHECK (length("Bank") <= 255),
  "AccountNo" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.AccountNo 最多 50 个字符" CHECK (length("AccountNo") <= 50),
  "Account" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.Account 最多 50 个字符" CHECK (length("Account") <= 50),
  "DateOfHire" DATETIME,
  "DateOfOver" DATETIME,
  "dimissionType" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.dimissionType 最多 50 个字符" CHECK (length("dimissionType") <= 50),
  "Salary" REAL,
  "Pay" REAL,
  "1" REAL,
  "2" REAL,
  "3" REAL,
  "4" REAL,
  "5" REAL,
  "6" REAL,
  "7" REAL,
  "8" REAL,
  "9" REAL,
  "10" REAL,
  "11" REAL,
  "12" REAL,
  "13" REAL,
  "14" REAL,
  "15" REAL,
  "16" REAL,
  "17" REAL,
  "18" REAL,
  "19" REAL,
  "20" REAL,
  "21" REAL,
  "22" REAL,
  "23" REAL,
  "24" REAL,
  "25" REAL,
  "26" REAL,
  "27" REAL,
  "28" REAL,
  "29" REAL,
  "30" REAL,
  "Memo" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TPayBak.Memo 最多 255 个字符" CHECK (length("Memo") <= 255),
  "Signature" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TPayBak.Signature 最多 50 个字符" CHECK (length("Signature") <= 50),
  "YearMonth" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TPayBak.YearMonth 最多 10 个字符" CHECK (length("YearMonth") <= 10),
  "GroupID" INTEGER,
  "EmployeeID" INTEGER
);

-- Layout of the thirty pay columns: "1".."30" titles, "31".."60" signs (1, -1, 0), "61".."90" shown.
-- Exactly one row, which comes with the initial database.
CREATE TABLE "TTitle" (
  "ID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "1" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.1 最多 50 个字符" CHECK (length("1") <= 50),
  "2" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.2 最多 50 个字符" CHECK (length("2") <= 50),
  "3" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.3 最多 50 个字符" CHECK (length("3") <= 50),
  "4" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.4 最多 50 个字符" CHECK (length("4") <= 50),
  "5" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.5 最多 50 个字符" CHECK (length("5") <= 50),
  "6" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.6 最多 50 个字符" CHECK (length("6") <= 50),
  "7" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.7 最多 50 个字符" CHECK (length("7") <= 50),
  "8" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.8 最多 50 个字符" CHECK (length("8") <= 50),
  "9" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.9 最多 50 个字符" CHECK (length("9") <= 50),
  "10" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.10 最多 50 个字符" CHECK (length("10") <= 50),
  "11" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.11 最多 50 个字符" CHECK (length("11") <= 50),
  "12" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.12 最多 50 个字符" CHECK (length("12") <= 50),
  "13" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.13 最多 50 个字符" CHECK (length("13") <= 50),
  "14" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.14 最多 50 个字符" CHECK (length("14") <= 50),
  "15" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.15 最多 50 个字符" CHECK (length("15") <= 50),
  "16" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.16 最多 50 个字符" CHECK (length("16") <= 50),
  "17" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.17 最多 50 个字符" CHECK (length("17") <= 50),
  "18" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.18 最多 50 个字符" CHECK (length("18") <= 50),
  "19" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.19 最多 50 个字符" CHECK (length("19") <= 50),
  "20" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.20 最多 50 个字符" CHECK (length("20") <= 50),
  "21" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.21 最多 50 个字符" CHECK (length("21") <= 50),
  "22" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.22 最多 50 个字符" CHECK (length("22") <= 50),
  "23" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.23 最多 50 个字符" CHECK (length("23") <= 50),
  "24" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.24 最多 50 个字符" CHECK (length("24") <= 50),
  "25" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.25 最多 50 个字符" CHECK (length("25") <= 50),
  "26" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.26 最多 50 个字符" CHECK (length("26") <= 50),
  "27" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.27 最多 50 个字符" CHECK (length("27") <= 50),
  "28" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.28 最多 50 个字符" CHECK (length("28") <= 50),
  "29" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.29 最多 50 个字符" CHECK (length("29") <= 50),
  "30" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.30 最多 50 个字符" CHECK (length("30") <= 50),
  "31" INTEGER,
  "32" INTEGER,
  "33" INTEGER,
  "34" INTEGER,
  "35" INTEGER,
  "36" INTEGER,
  "37" INTEGER,
  "38" INTEGER,
  "39" INTEGER,
  "40" INTEGER,
  "41" INTEGER,
  "42" INTEGER,
  "43" INTEGER,
  "44" INTEGER,
  "45" INTEGER,
  "46" INTEGER,
  "47" INTEGER,
  "48" INTEGER,
  "49" INTEGER,
  "50" INTEGER,
  "51" INTEGER,
  "52" INTEGER,
  "53" INTEGER,
  "54" INTEGER,
  "55" INTEGER,
  "56" INTEGER,
  "57" INTEGER,
  "58" INTEGER,
  "59" INTEGER,
  "60" INTEGER,
  "61" BOOLEAN,
  "62" BOOLEAN,
  "63" BOOLEAN,
  "64" BOOLEAN,
  "65" BOOLEAN,
  "66" BOOLEAN,
  "67" BOOLEAN,
  "68" BOOLEAN,
  "69" BOOLEAN,
  "70" BOOLEAN,
  "71" BOOLEAN,
  "72" BOOLEAN,
  "73" BOOLEAN,
  "74" BOOLEAN,
  "75" BOOLEAN,
  "76" BOOLEAN,
  "77" BOOLEAN,
  "78" BOOLEAN,
  "79" BOOLEAN,
  "80" BOOLEAN,
  "81" BOOLEAN,
  "82" BOOLEAN,
  "83" BOOLEAN,
  "84" BOOLEAN,
  "85" BOOLEAN,
  "86" BOOLEAN,
  "87" BOOLEAN,
  "88" BOOLEAN,
  "89" BOOLEAN,
  "90" BOOLEAN,
  "YearMonth" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TTitle.YearMonth 最多 50 个字符" CHECK (length("YearMonth") <= 50)
);

-- Hot paths: piece-work by style and procedure, by employee and month, by month; procedures by style; employees by workshop.
-- The quantity rides along so the allocation check and the month's totals are read from the index alone; the day
-- too, so that the earnings list of a month never visits the table's rows. A workshop's largest employee number (the
-- numbering of every new employee) comes from the index too. A style's procedures keep an index on the style
-- alone: their lists are read without an order and show in the order they were entered.
CREATE INDEX "TTaskList_Style_Procedure" ON "TTaskList" ("StyleID", "ProcedureID", "Quantity");
CREATE INDEX "TTaskList_Employee_Month" ON "TTaskList" ("EmployeeID", "YearMonth");
CREATE INDEX "TTaskList_Month" ON "TTaskList" ("YearMonth", "EmployeeID", "ProcedureID", "StyleID", "Quantity", "Day");
CREATE INDEX "TProcedure_Style" ON "TProcedure" ("StyleID");
CREATE INDEX "TEmployee_Group" ON "TEmployee" ("GroupID", "EmployeeNo");

-- Bundles (扎) of a style: the cutting room's split of the planned quantity, numbered per style. Each bundle's
-- ticket sheet carries one coupon per procedure of the style.
CREATE TABLE "TBundle" (
  "BundleID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "StyleID" INTEGER,
  "BundleNo" INTEGER,
  "Color" VARCHAR(20) COLLATE NOCASE CONSTRAINT "TBundle.Color 最多 20 个字符" CHECK (length("Color") <= 20),
  "Size" VARCHAR(20) COLLATE NOCASE CONSTRAINT "TBundle.Size 最多 20 个字符" CHECK (length("Size") <= 20),
  "Quantity" INTEGER,
  "MadeOn" DATETIME
);
CREATE UNIQUE INDEX "TBundle_Style_No" ON "TBundle" ("StyleID", "BundleNo");

-- Coupons counted by a scan: one row per bundle and procedure, tied to the piece-work row the scan saved. A
-- coupon counts only while that row exists, so however the row goes (the entry screens, the maintenance
-- deletions) the coupon is free again; keys are never handed out twice, so a later row cannot revive it.
CREATE TABLE "TBundleCoupon" (
  "CouponID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "BundleID" INTEGER,
  "ProcedureID" INTEGER,
  "TaskListID" INTEGER,
  "ScannedAt" DATETIME
);
CREATE UNIQUE INDEX "TBundleCoupon_Bundle_Procedure" ON "TBundleCoupon" ("BundleID", "ProcedureID");

-- The key of the checks printed in coupon and badge codes: made once per data file at random, the row with the
-- lowest KeyID holds it.
CREATE TABLE "TScanKey" (
  "KeyID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "KeyText" VARCHAR(64) COLLATE NOCASE CONSTRAINT "TScanKey.KeyText 最多 64 个字符" CHECK (length("KeyText") <= 64)
);

-- Pay columns computed by a rule (minimum-topup, overtime-premium, pension, medical, unemployment, housing-fund,
-- income-tax, and damages: the part of the damages typed that their cap gives back) and the marks the rules read
-- on typed columns: counted as income for tax, as earnings for the minimum wage, as damages, as a deduction from
-- taxable income. A pay column without a row is typed and marked nothing; its title, sign and visibility stay in
-- TTitle.
CREATE TABLE "TPayRule" (
  "PayRuleID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "PayColumn" INTEGER,
  "RuleName" VARCHAR(30) COLLATE NOCASE CONSTRAINT "TPayRule.RuleName 最多 30 个字符" CHECK (length("RuleName") <= 30),
  "Income" BOOLEAN DEFAULT 0,
  "Earnings" BOOLEAN DEFAULT 0,
  "Damages" BOOLEAN DEFAULT 0,
  "TaxDeduction" BOOLEAN DEFAULT 0
);
CREATE UNIQUE INDEX "TPayRule_Column" ON "TPayRule" ("PayColumn");

-- Settings of the pay rules, each in force from its month ("2027-03") until the next row of the same name.
CREATE TABLE "TPaySetting" (
  "PaySettingID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "SettingName" VARCHAR(30) COLLATE NOCASE CONSTRAINT "TPaySetting.SettingName 最多 30 个字符" CHECK (length("SettingName") <= 30),
  "FromMonth" VARCHAR(7) COLLATE NOCASE CONSTRAINT "TPaySetting.FromMonth 最多 7 个字符" CHECK (length("FromMonth") <= 7),
  "Amount" REAL
);
CREATE UNIQUE INDEX "TPaySetting_Name_Month" ON "TPaySetting" ("SettingName", "FromMonth");

-- A worker's dated pay fields: each one in force from its month until a later row gives it again (NULL: this row
-- leaves it as it was).
CREATE TABLE "TEmployeePay" (
  "EmployeePayID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "EmployeeID" INTEGER,
  "FromMonth" VARCHAR(7) COLLATE NOCASE CONSTRAINT "TEmployeePay.FromMonth 最多 7 个字符" CHECK (length("FromMonth") <= 7),
  "SiBase" REAL,
  "SpecialDeduction" REAL,
  "Deduct60000" INTEGER
);
CREATE UNIQUE INDEX "TEmployeePay_Employee_Month" ON "TEmployeePay" ("EmployeeID", "FromMonth");

-- Days worked and days due of a worker's month; a month without a row is a full month.
CREATE TABLE "TAttendance" (
  "AttendanceID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "EmployeeID" INTEGER,
  "YearMonth" VARCHAR(7) COLLATE NOCASE CONSTRAINT "TAttendance.YearMonth 最多 7 个字符" CHECK (length("YearMonth") <= 7),
  "DaysWorked" REAL,
  "DaysDue" REAL
);
CREATE UNIQUE INDEX "TAttendance_Employee_Month" ON "TAttendance" ("EmployeeID", "YearMonth");

-- Closing of months (结账) and their reopening (反结账): one row each time, never changed or deleted. A month is
-- closed while its latest row (highest CloseID) has Closed = 1 (a row that does not say is a closing). DoneBy is
-- the login that did it, DoneAt when ("yyyy-MM-ddTHH:mm:ss"), Reason why a month was reopened.
CREATE TABLE "TMonthClose" (
  "CloseID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "YearMonth" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TMonthClose.YearMonth 最多 10 个字符" CHECK (length("YearMonth") <= 10),
  "Closed" BOOLEAN DEFAULT 1,
  "DoneAt" DATETIME,
  "DoneBy" VARCHAR(50) COLLATE NOCASE CONSTRAINT "TMonthClose.DoneBy 最多 50 个字符" CHECK (length("DoneBy") <= 50),
  "Reason" VARCHAR(255) COLLATE NOCASE CONSTRAINT "TMonthClose.Reason 最多 255 个字符" CHECK (length("Reason") <= 255),
  CONSTRAINT "TMonthClose.Reason 反结账必须写明原因" CHECK (COALESCE("Closed", 0) <> 0 OR length(trim(COALESCE("Reason", ''))) > 0)
);
CREATE INDEX "TMonthClose_Month" ON "TMonthClose" ("YearMonth", "CloseID");

-- A closed month's piece work and archived pay sheets refuse every writer, this program or any other. The
-- program says which month, these say it for the others (a server's guard names the month itself).
CREATE TRIGGER "pw_closed_TTaskList_insert" BEFORE INSERT ON "TTaskList"
WHEN (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = NEW."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_closed_TTaskList_update" BEFORE UPDATE ON "TTaskList"
WHEN (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = OLD."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
  OR (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = NEW."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_closed_TTaskList_delete" BEFORE DELETE ON "TTaskList"
WHEN (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = OLD."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_closed_TPayBak_insert" BEFORE INSERT ON "TPayBak"
WHEN (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = NEW."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_closed_TPayBak_update" BEFORE UPDATE ON "TPayBak"
WHEN (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = OLD."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
  OR (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = NEW."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_closed_TPayBak_delete" BEFORE DELETE ON "TPayBak"
WHEN (SELECT "Closed" FROM "TMonthClose" WHERE "YearMonth" = OLD."YearMonth" ORDER BY "CloseID" DESC LIMIT 1) <> 0
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_closed_TMonthClose_update" BEFORE UPDATE ON "TMonthClose"
BEGIN SELECT RAISE(ABORT, '结账记录不能修改或删除'); END;
CREATE TRIGGER "pw_closed_TMonthClose_delete" BEFORE DELETE ON "TMonthClose"
BEGIN SELECT RAISE(ABORT, '结账记录不能修改或删除'); END;

-- The overtime kind of a piece-work row (1 延长工作时间, 2 休息日, 3 法定节假日, 0 normal as given): a row without one is
-- normal. Rows of deleted piece work stay without harm (keys are never handed out again).
CREATE TABLE "TTaskKind" (
  "TaskKindID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "TaskListID" INTEGER,
  "Kind" INTEGER
);
CREATE UNIQUE INDEX "TTaskKind_Task" ON "TTaskKind" ("TaskListID");

-- The office's calendar: days marked rest day (2) or holiday (3); an unmarked day is an ordinary working day.
CREATE TABLE "TCalendar" (
  "CalendarID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "Day" DATETIME,
  "DayKind" INTEGER
);
CREATE UNIQUE INDEX "TCalendar_Day" ON "TCalendar" ("Day");

-- Piece rates dated by month: a procedure's UnitPrice is in force from FromMonth ("yyyy-mm") until the next
-- entry of the same procedure. FromMonth "0000-00" is the price the procedure had before its first dated change
-- (in force since the earliest month of the file). A procedure without entries is paid its TProcedure.UnitPrice
-- in every month; with entries, TProcedure.UnitPrice is kept equal to the latest entry's price.
CREATE TABLE "TProcedurePrice" (
  "PriceID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "ProcedureID" INTEGER,
  "FromMonth" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TProcedurePrice.FromMonth 最多 10 个字符" CHECK (length("FromMonth") <= 10),
  "UnitPrice" REAL
);
CREATE UNIQUE INDEX "TProcedurePrice_Procedure_Month" ON "TProcedurePrice" ("ProcedureID", "FromMonth");

-- A price that would change what a closed month was paid is refused for every writer, as its piece work is: a
-- dated price whose months (from its FromMonth to the procedure's next one) take in a closed month where the
-- price in force would differ, and a new UnitPrice of a procedure paid by it in a closed month's piece work (no
-- dated price covers that month). The program dates a change from the first open month and makes up the closed
-- ones by back pay, which none of these refuse.
CREATE TRIGGER "pw_price_TProcedurePrice_insert" BEFORE INSERT ON "TProcedurePrice"
WHEN EXISTS (SELECT 1 FROM "TMonthClose" c WHERE c."YearMonth" >= NEW."FromMonth"
    AND c."YearMonth" < COALESCE((SELECT min(h."FromMonth") FROM "TProcedurePrice" h WHERE h."ProcedureID" = NEW."ProcedureID"
                                  AND h."FromMonth" > NEW."FromMonth"), '9999-99')
    AND c."CloseID" = (SELECT max(l."CloseID") FROM "TMonthClose" l WHERE l."YearMonth" = c."YearMonth")
    AND COALESCE(c."Closed", 0) <> 0)
  AND NEW."UnitPrice" IS NOT COALESCE((SELECT h."UnitPrice" FROM "TProcedurePrice" h WHERE h."ProcedureID" = NEW."ProcedureID"
                   AND h."FromMonth" < NEW."FromMonth" ORDER BY h."FromMonth" DESC LIMIT 1),
           (SELECT p."UnitPrice" FROM "TProcedure" p WHERE p."ProcedureID" = NEW."ProcedureID"))
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_price_TProcedurePrice_update" BEFORE UPDATE ON "TProcedurePrice"
WHEN (NEW."ProcedureID" IS NOT OLD."ProcedureID" OR NEW."FromMonth" IS NOT OLD."FromMonth"
      OR NEW."UnitPrice" IS NOT OLD."UnitPrice")
  AND (EXISTS (SELECT 1 FROM "TMonthClose" c WHERE c."YearMonth" >= OLD."FromMonth"
    AND c."YearMonth" < COALESCE((SELECT min(h."FromMonth") FROM "TProcedurePrice" h WHERE h."ProcedureID" = OLD."ProcedureID"
                                  AND h."FromMonth" > OLD."FromMonth"), '9999-99')
    AND c."CloseID" = (SELECT max(l."CloseID") FROM "TMonthClose" l WHERE l."YearMonth" = c."YearMonth")
    AND COALESCE(c."Closed", 0) <> 0)
       OR EXISTS (SELECT 1 FROM "TMonthClose" c WHERE c."YearMonth" >= NEW."FromMonth"
    AND c."YearMonth" < COALESCE((SELECT min(h."FromMonth") FROM "TProcedurePrice" h WHERE h."ProcedureID" = NEW."ProcedureID"
                                  AND h."FromMonth" > NEW."FromMonth" AND h."PriceID" <> OLD."PriceID"), '9999-99')
    AND c."CloseID" = (SELECT max(l."CloseID") FROM "TMonthClose" l WHERE l."YearMonth" = c."YearMonth")
    AND COALESCE(c."Closed", 0) <> 0))
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_price_TProcedurePrice_delete" BEFORE DELETE ON "TProcedurePrice"
WHEN EXISTS (SELECT 1 FROM "TMonthClose" c WHERE c."YearMonth" >= OLD."FromMonth"
    AND c."YearMonth" < COALESCE((SELECT min(h."FromMonth") FROM "TProcedurePrice" h WHERE h."ProcedureID" = OLD."ProcedureID"
                                  AND h."FromMonth" > OLD."FromMonth"), '9999-99')
    AND c."CloseID" = (SELECT max(l."CloseID") FROM "TMonthClose" l WHERE l."YearMonth" = c."YearMonth")
    AND COALESCE(c."Closed", 0) <> 0)
  AND OLD."UnitPrice" IS NOT COALESCE((SELECT h."UnitPrice" FROM "TProcedurePrice" h WHERE h."ProcedureID" = OLD."ProcedureID"
                   AND h."FromMonth" < OLD."FromMonth" ORDER BY h."FromMonth" DESC LIMIT 1),
           (SELECT p."UnitPrice" FROM "TProcedure" p WHERE p."ProcedureID" = OLD."ProcedureID"))
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;
CREATE TRIGGER "pw_price_TProcedure_update" BEFORE UPDATE OF "UnitPrice" ON "TProcedure"
WHEN NEW."UnitPrice" IS NOT OLD."UnitPrice"
  AND EXISTS (SELECT 1 FROM "TMonthClose" c WHERE c."CloseID" = (SELECT max(l."CloseID") FROM "TMonthClose" l WHERE l."YearMonth" = c."YearMonth")
    AND COALESCE(c."Closed", 0) <> 0
    AND NOT EXISTS (SELECT 1 FROM "TProcedurePrice" h WHERE h."ProcedureID" = OLD."ProcedureID"
                    AND h."FromMonth" <= c."YearMonth")
    AND EXISTS (SELECT 1 FROM "TTaskList" t WHERE t."YearMonth" = c."YearMonth" AND t."ProcedureID" = OLD."ProcedureID"))
BEGIN SELECT RAISE(ABORT, '该月已结账：更正请记入本月，或由会计反结账'); END;

-- Back pay (补差) of a dated price that reached closed months: one row per worker, closed month and procedure,
-- paid in the pay column ColumnNo ("1".."30") of the open month PayMonth. WorkMonth is the closed month whose
-- piece work it makes up; its rows and sheet stay as they were paid.
CREATE TABLE "TBackPay" (
  "BackPayID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "EmployeeID" INTEGER,
  "PayMonth" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TBackPay.PayMonth 最多 10 个字符" CHECK (length("PayMonth") <= 10),
  "ColumnNo" INTEGER,
  "WorkMonth" VARCHAR(10) COLLATE NOCASE CONSTRAINT "TBackPay.WorkMonth 最多 10 个字符" CHECK (length("WorkMonth") <= 10),
  "ProcedureID" INTEGER,
  "Quantity" REAL,
  "OldPrice" REAL,
  "NewPrice" REAL,
  "Amount" REAL,
  "MadeAt" DATETIME
);
CREATE INDEX "TBackPay_Month_Employee" ON "TBackPay" ("PayMonth", "EmployeeID");

-- The trail of who changed what pay depends on: one entry per change or event, only ever added. Written by the
-- program's triggers (store/Trail.cpp) in the transaction of the change. ChangedAt "yyyy-mm-dd hh:mm:ss.zzz",
-- Login the program's login id, Person the operating-system user (a server's login role), Computer the host
-- (a server's client address), OldText/NewText the recorded columns as JSON, Seal the hash of the entry and the
-- seal before it. The text columns carry no length limit: a long host name must never refuse a save.
CREATE TABLE "TAudit" (
  "AuditID" INTEGER PRIMARY KEY AUTOINCREMENT,
  "ChangedAt" TEXT,
  "Login" TEXT,
  "Person" TEXT,
  "Computer" TEXT,
  "TableName" TEXT,
  "RowKey" TEXT,
  "Action" TEXT,
  "YearMonth" TEXT,
  "EmployeeID" INTEGER,
  "StyleID" INTEGER,
  "OldText" TEXT,
  "NewText" TEXT,
  "Seal" TEXT
);
CREATE INDEX "TAudit_Month" ON "TAudit" ("YearMonth");
CREATE INDEX "TAudit_Employee" ON "TAudit" ("EmployeeID");
CREATE INDEX "TAudit_Row" ON "TAudit" ("TableName", "RowKey");
