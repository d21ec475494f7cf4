#pragma once

#include "records/records.h"

#include <string>

// The summary of a stored quotation for the list's detail box ("\r\n" line ends).
std::string quotationDetailText(const Cotizacion& quotation);
// The customer-facing text that "Copiar Texto" puts on the clipboard ("\n" line ends).
std::string quotationClipboardText(const Cotizacion& quotation);
