/*
 * Builds a quotation record from a header and its lines, computing the totals from the lines
 * whatever the header holds, and cuts the lines off again for list entries.
 */
#include "demo_quotation_record.h"

#include "demo_sql.h"
#include "json_text.h"

#include "store/json_read.h"

Json::Value quotationRecord(int64_t id, int64_t fecha, const Json::Value& header,
                            const Json::Value& lines) {
    Json::Value q = header;
    q["idcotizacion"] = static_cast<Json::Int64>(id);
    q["fecha"] = static_cast<Json::Int64>(fecha);
    double importe = 0;
    int64_t units = 0;
    for (const auto& line : lines) {
        importe += readNumber64(line, "cant") * readReal(line, "preciou");
        units += readNumber64(line, "cant");
    }
    q["importe"] = roundCents(importe);
    // Units, not rows: two lines with cant 2 and 3 give nitems 5 and lineas 2.
    q["nitems"] = static_cast<Json::Int64>(units);
    q["lineas"] = static_cast<Json::UInt>(lines.size());
    q["items"] = lines;
    return q;
}

std::string headerText(Json::Value record) {
    record.removeMember("items");
    return toJsonText(record);
}
