#pragma once

#include "records/records.h"

// Sends the quotation to the service: a new one (id < 0) with "sendNewCotizacion", taking the
// id the service gives it; a known one with "sendCotizacion". False when it did not arrive.
bool uploadCotizacion(Cotizacion& cotizacion);
