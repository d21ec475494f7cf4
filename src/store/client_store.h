#pragma once

#include "records/records.h"

#include <json/value.h>

#include <vector>

// Clients in memory, ordered by name; the UI thread's alone.
extern std::vector<Cliente> clientList;

// A client from the service's JSON (worker thread); id 0 when the JSON holds none.
Cliente clienteFromJson(const Json::Value& json);
void upsertCliente(const Cliente& cliente);
// Every stored client ordered by name (byte order), each with its search text built.
std::vector<Cliente> loadClientes();
