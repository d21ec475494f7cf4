#pragma once

#include "records/records.h"

#include <json/value.h>
#include <vector>

// Writes the header and all lines in one transaction: a save is whole or not at all. A local
// quotation (negative id) that the service now holds under cotizacion.id is removed in that
// same transaction, and the adoption kept (adoptedIdOf). False when nothing was written.
bool saveCotizacion(const Cotizacion& cotizacion, int32_t incompleta, int32_t replacesLocalId = 0);
// Stores a quotation received from the service; anything but an object (or an object
// without an id) stores nothing. A local copy in doubt that a whole record (incompleta 0)
// turns out to be goes in the same transaction; its id is returned (0: none).
int32_t saveCotizacionJson(const Json::Value& json, int32_t incompleta);

// id 0 in the result means that no quotation has that id.
Cotizacion loadCotizacionHeader(int32_t id);
std::vector<CotizacionItem> loadCotizacionItems(int32_t id);
// Header and lines, for service ids and for ids of quotations saved only here.
Cotizacion loadCotizacion(int32_t id);
// Whether either header table holds the id.
bool cotizacionExists(int32_t id);
// The service's id of a local quotation it turned out to hold (0: none).
int32_t adoptedIdOf(int32_t localId);
// Sets lineas, nitems and importe from the quotation's own lines, figured as the service
// figures them (the amount to the cent): a quotation saved here lists what it holds until the
// service's copy brings the service's own figures.
void figureFromLines(Cotizacion& quotation);
// Every stored quotation header, newest first.
std::vector<Cotizacion> listCotizaciones();

// Quotations whose last invoice request got no usable answer: when it was sent (seconds since
// 1970) and how long it could run. False when the record could not be written: then the
// request may not be sent.
bool markInvoiceInDoubt(int32_t id, int64_t sentAt, int64_t limitSeconds);
void clearInvoiceInDoubt(int32_t id);
bool invoiceInDoubt(int32_t id);
// Every quotation in doubt, in id order.
std::vector<int32_t> invoicesInDoubt();
// The time by which the last invoice request of the quotation can no longer be running at the
// service (seconds since 1970; 0 when not in doubt).
int64_t invoiceRequestDeadline(int32_t id);

// The record sent to the service.
Json::Value cotizacionToJson(const Cotizacion& cotizacion);
// The record received from the service.
Cotizacion cotizacionFromJson(const Json::Value& json);
