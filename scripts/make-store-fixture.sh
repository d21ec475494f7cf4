#!/bin/sh
# Writes tests/fixtures/store-v1/{db,dbn}.sql: a counter's two stores as the builds from before
# store versions were recorded (schema version 1, user_version 0) left them, holding one of each
# kind of pending work. The CREATE statements are those builds' own, in their order; do not
# change them when the schema changes: add a new fixture for the new version instead.
# Usage: scripts/make-store-fixture.sh   (needs the sqlite3 command)
set -eu
out="$(cd "$(dirname "$0")/.." && pwd)/tests/fixtures/store-v1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

sqlite3 "$work/db.db" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE user (id INTEGER PRIMARY KEY,iddinamico INTEGER,token TEXT);
INSERT INTO user(id,iddinamico,token) VALUES(1,0,'');
CREATE TABLE IF NOT EXISTS configuracion (var TEXT PRIMARY KEY,value TEXT);
CREATE TABLE IF NOT EXISTS clientes (id INTEGER PRIMARY KEY,tipodoc TEXT,tiporesponsable TEXT,numdoc TEXT,nombre TEXT,alias TEXT,direccion TEXT,dataextra TEXT,fecha INTEGER,tipocobro INTEGER);
CREATE TABLE IF NOT EXISTS cotizaciones (id INTEGER PRIMARY KEY,reservado INTEGER,fecha INTEGER,titulo TEXT,tipodoc TEXT,tiporesponsable TEXT,numdoc TEXT,nombre TEXT,direccion TEXT,dataextra TEXT,idfactura INTEGER,snfactura TEXT,nitems INTEGER,lineas INTEGER,importe INTEGER,tipocobro INTEGER,incompleta INTEGER);
CREATE TABLE IF NOT EXISTS cotizacioneslocales (id INTEGER PRIMARY KEY,reservado INTEGER,fecha INTEGER,titulo TEXT,tipodoc TEXT,tiporesponsable TEXT,numdoc TEXT,nombre TEXT,direccion TEXT,dataextra TEXT,idfactura INTEGER,snfactura TEXT,nitems INTEGER,lineas INTEGER,importe INTEGER,tipocobro INTEGER,incompleta INTEGER);
CREATE TABLE IF NOT EXISTS cotizacionitems (id INTEGER PRIMARY KEY,idcotizacion INTEGER,iditem INTEGER,codigo TEXT,titulo TEXT,cant INTEGER,preciou DOUBLE,ivap DOUBLE,descuento DOUBLE);
CREATE TABLE IF NOT EXISTS cotizacionlocalitems (id INTEGER PRIMARY KEY,idcotizacion INTEGER,iditem INTEGER,codigo TEXT,titulo TEXT,cant INTEGER,preciou DOUBLE,ivap DOUBLE,descuento DOUBLE);
CREATE TABLE IF NOT EXISTS items (id INTEGER PRIMARY KEY,codigo TEXT,titulo TEXT,stock INTEGER,ivap REAL,detalle TEXT,buscables TEXT,barcode TEXT);
CREATE TABLE IF NOT EXISTS tiposdecobro (id INTEGER PRIMARY KEY,titulo TEXT);
CREATE TABLE IF NOT EXISTS tarifas (iditem INTEGER,idtipodecobro INTEGER,precio DOUBLE);
CREATE UNIQUE INDEX IF NOT EXISTS mindex ON tarifas (iditem, idtipodecobro);
CREATE TABLE IF NOT EXISTS facturasdudosas (idcotizacion INTEGER PRIMARY KEY,enviada INTEGER,limite INTEGER);
CREATE TABLE IF NOT EXISTS cotizacionesdudosas (idlocal INTEGER PRIMARY KEY,fecha INTEGER,titulo TEXT,nombre TEXT,numdoc TEXT,lineas TEXT);
CREATE TABLE IF NOT EXISTS cotizacionesadoptadas (idlocal INTEGER PRIMARY KEY,id INTEGER);

UPDATE user SET iddinamico=517;
INSERT INTO configuracion VALUES ('numdec','2'),('sepdec',','),('sepmil','.'),('divisa','$');
INSERT INTO tiposdecobro VALUES (1,'Lista 1'),(2,'Mayorista');
INSERT INTO items VALUES
  (1,'T-1','Tornillo',40,21.0,'acero','tornillo acero',''),
  (2,'M-2','Mesa',3,21.0,'roble','mesa roble','7790001000022'),
  (3,'S-3','Silla',12,10.5,'','silla','');
INSERT INTO tarifas VALUES (1,1,100.5),(2,1,2500.0),(3,1,800.0),(1,2,90.0),(2,2,2200.0);
INSERT INTO clientes VALUES (4,'CUIT','Responsable Inscripto','20123456789','Ana Pérez','Ana','Calle 1','',1765000000,1);
-- A quotation of the service whose "facturar" got no answer: its invoice is in doubt.
INSERT INTO cotizaciones VALUES (501,0,1765900000,'Obra norte','CUIT','Responsable Inscripto','20123456789','Ana Pérez','Calle 1','',0,'',3,2,3300,1,0);
INSERT INTO cotizacionitems VALUES (1,501,1,'T-1','Tornillo',2,100.5,21.0,0),(2,501,2,'M-2','Mesa',1,2500.0,21.0,0);
INSERT INTO facturasdudosas VALUES (501,1765900100,120);
-- The service's copy of local quotation -1, adopted: the local copy is gone, the pairing kept.
INSERT INTO cotizaciones VALUES (502,0,1765900200,'Obra sur','CUIT','Consumidor Final','','Juan Gómez','','',0,'',1,1,800,1,0);
INSERT INTO cotizacionitems VALUES (3,502,3,'S-3','Silla',1,800.0,10.5,0);
INSERT INTO cotizacionesadoptadas VALUES (-1,502);
-- An invoiced quotation.
INSERT INTO cotizaciones VALUES (503,0,1765800000,'Mostrador','CUIT','Consumidor Final','','Mostrador','','',9,'0001-00000009',1,1,201,1,0);
INSERT INTO cotizacionitems VALUES (4,503,1,'T-1','Tornillo',2,100.5,21.0,0);
-- A new quotation whose "sendNewCotizacion" got no answer: its save is in doubt.
INSERT INTO cotizacioneslocales VALUES (-2,0,1765900300,'Obra este','CUIT','Consumidor Final','','Luis Díaz','','',0,'',3,1,2400,1,0);
INSERT INTO cotizacionlocalitems VALUES (1,-2,3,'S-3','Silla',3,800.0,10.5,0);
INSERT INTO cotizacionesdudosas VALUES (-2,1765900300,'Obra este','Luis Díaz','','3x3;');
-- A quotation saved while the service refused it: "Sin enviar".
INSERT INTO cotizacioneslocales VALUES (-3,0,1765900400,'Obra oeste','CUIT','Responsable Inscripto','20123456789','Ana Pérez','Calle 1','',0,'',5,2,5201,2,0);
INSERT INTO cotizacionlocalitems VALUES (2,-3,2,'M-2','Mesa',2,2500.0,21.0,0),(3,-3,1,'T-1','Tornillo',3,67.0,21.0,10.0);
SQL

# The inbox half done: rows received and not yet processed.
sqlite3 "$work/dbn.db" >/dev/null <<'SQL'
PRAGMA journal_mode=WAL;
CREATE TABLE entrada (id INTEGER PRIMARY KEY,fecha INTEGER,notificacion TEXT,datalong INTEGER,datastring TEXT);
CREATE TABLE salida (id INTEGER PRIMARY KEY,fecha INTEGER,notificacion TEXT,datalong INTEGER,datastring TEXT);
INSERT INTO entrada VALUES (70,1765900500,'updateItem',2,''),(71,1765900501,'updatecotizacion',502,''),(72,1765900502,'delItem',3,''),(73,1765900503,'updateTarifas',0,'');
SQL

sqlite3 "$work/db.db" .dump >"$out/db.sql"
sqlite3 "$work/dbn.db" .dump >"$out/dbn.sql"
echo "written: $out/db.sql $out/dbn.sql"
