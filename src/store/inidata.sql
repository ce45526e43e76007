-- Rows of the initial database "inidata.db" (dictionary classes and entries, the one pay-column titles row).

INSERT INTO "tDic" ("Data_class_Code", "Data_name") VALUES
  ('EmpType', '员工类别'),
  ('Jobs', '工种'),
  ('dimissionType', '离职方式');

INSERT INTO "tDicDtl" ("DictName", "DataClassCode") VALUES
  ('正式工', 'EmpType'),
  ('临时工', 'EmpType'),
  ('学徒', 'EmpType'),
  ('裁断', 'Jobs'),
  ('针车', 'Jobs'),
  ('成型', 'Jobs'),
  ('包装', 'Jobs'),
  ('杂工', 'Jobs'),
  ('辞职', 'dimissionType'),
  ('辞退', 'dimissionType'),
  ('自动离职', 'dimissionType'),
  ('合同期满', 'dimissionType');

-- The one TTitle row: the pay sheet's defaults for columns 1-4 (shown, signs 1, 1, -1, -1); columns 5-30 are
-- titled but hidden and not counted until the office sets them up in the titles dialog.
INSERT INTO "TTitle" ("1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32", "33", "34", "35", "36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47", "48", "49", "50", "51", "52", "53", "54", "55", "56", "57", "58", "59", "60", "61", "62", "63", "64", "65", "66", "67", "68", "69", "70", "71", "72", "73", "74", "75", "76", "77", "78", "79", "80", "81", "82", "83", "84", "85", "86", "87", "88", "89", "90")
VALUES ('杂工', '奖金', '扣电费', '厂牌', '加班费', '全勤奖', '补贴', '扣住宿费', '扣伙食费', '借支', '备用11', '备用12', '备用13', '备用14', '备用15', '备用16', '备用17', '备用18', '备用19', '备用20', '备用21', '备用22', '备用23', '备用24', '备用25', '备用26', '备用27', '备用28', '备用29', '备用30', 1, 1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
