#pragma once

#include "store/records.h"

#include <vector>

// Clients in memory, ordered by name; the UI thread's alone.
extern std::vector<Cliente> clientList;

void upsertCliente(const Cliente& cliente);
// Every stored client ordered by name (byte order), each with its search text built.
std::vector<Cliente> loadClientes();
