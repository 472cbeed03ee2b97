-- The demo database: a small chart of accounts and a ledger that carries account codes.
-- scripts/demo runs this once, after creating the database file.

-- The chart of accounts. There is deliberately no unique key: one code stands twice.
create table ACC_KIND (
    ACC_NO   varchar(20) not null,
    ACC_NAME varchar(60)
);

-- Ledger lines; each carries the code and the name of its account.
create table ACC_MAST (
    LINE_NO  integer not null primary key,
    VOUCHER  varchar(12) not null,
    ACC_NO   varchar(20) not null,
    ACC_NAME varchar(60),
    AMOUNT   numeric(15, 2) not null
);
create index ACC_MAST_ACC_NO on ACC_MAST (ACC_NO);
create index ACC_KIND_ACC_NO on ACC_KIND (ACC_NO);

insert into ACC_KIND values ('1101', '現金');
insert into ACC_KIND values ('1102', '銀行存款');
insert into ACC_KIND values ('1103', '零用金');
insert into ACC_KIND values ('1121', '應收票據');
insert into ACC_KIND values ('1122', '應收帳款');
insert into ACC_KIND values ('1131', '存貨');
insert into ACC_KIND values ('1131', '存貨－商品');
insert into ACC_KIND values ('2101', '短期借款');
insert into ACC_KIND values ('2103', '應付帳款');
insert into ACC_KIND values ('4101', '銷貨收入');
insert into ACC_KIND values ('5101', '銷貨成本');
insert into ACC_KIND values ('6101', '薪資支出');
insert into ACC_KIND values ('6102', '租金支出');
insert into ACC_KIND values ('9999', null);

insert into ACC_MAST values (1, 'V2026-0001', '1101', '現金', 12000.00);
insert into ACC_MAST values (2, 'V2026-0001', '4101', '銷貨收入', -12000.00);
insert into ACC_MAST values (3, 'V2026-0002', '1103', '零用金', 3000.00);
insert into ACC_MAST values (4, 'V2026-0002', '1102', '銀行存款', -3000.00);
insert into ACC_MAST values (5, 'V2026-0003', '6102', '租金支出', 25000.00);
insert into ACC_MAST values (6, 'V2026-0003', '1102', '銀行存款', -25000.00);
insert into ACC_MAST values (7, 'V2026-0004', '1103', '零用金', -850.00);
insert into ACC_MAST values (8, 'V2026-0004', '6101', '薪資支出', 850.00);
insert into ACC_MAST values (9, 'V2026-0005', '1122', '應收帳款', 48000.00);
insert into ACC_MAST values (10, 'V2026-0005', '4101', '銷貨收入', -48000.00);
insert into ACC_MAST values (11, 'V2026-0006', '5101', '銷貨成本', 30000.00);
insert into ACC_MAST values (12, 'V2026-0006', '1131', '存貨', -30000.00);
insert into ACC_MAST values (13, 'V2026-0007', '1102', '銀行存款', 48000.00);
insert into ACC_MAST values (14, 'V2026-0007', '1122', '應收帳款', -48000.00);
insert into ACC_MAST values (15, 'V2026-0008', '1103', '零用金', -420.00);
insert into ACC_MAST values (16, 'V2026-0008', '6102', '租金支出', 420.00);
commit;
