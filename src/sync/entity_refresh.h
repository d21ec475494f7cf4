#pragma once

#include <cstdint>

// Fetch changed data from the service into the local store and queue the UI reloads. Each
// gives false when the service could not be reached (or, where said, answered nothing usable).
bool fetchItem(int32_t id);
bool fetchCliente(int32_t id);
bool deleteLocalItem(int32_t id);
bool fetchCotizacion(int32_t id);
bool fetchConfig();   // false also for an answer without configuration
bool fetchClientes(); // false also for an answer without clients
bool fetchTarifas();  // false also for a list of price lists that is not a list
bool fetchCotizaciones();
bool fetchItems();
