/*
 * Keeps settings as name and value pairs in the configuracion table of the main database. A
 * service answer is stored pair by pair, and the number format is put together from four of those
 * names. Storing a setting does not refresh currentNumberFormat; the result of loadNumberFormat
 * has to be assigned to it.
 */
#include "store/config_store.h"

#include "core/activity_log.h"
#include "store/database.h"
#include "store/json_read.h"

NumberFormat currentNumberFormat;

void upsertConfig(const std::string& name, const std::string& value) {
    Statement statement(mainDb(), "INSERT OR REPLACE INTO configuracion (var,value) VALUES (?,?);");
    statement.bind(1, name);
    statement.bind(2, value);
    if (statement.step() != SQLITE_DONE)
        logMessage("ERROR: Fallo de esccritura en DB\n");
}

std::string readConfig(const std::string& key) {
    Statement statement(mainDb(), "SELECT value FROM configuracion WHERE var=?");
    statement.bind(1, key);
    // A name that is not stored and a stored empty value both come back as empty text.
    return statement.step() == SQLITE_ROW ? statement.columnText(0) : std::string();
}

int32_t readNumdec() {
    Statement statement(mainDb(), "SELECT value FROM configuracion WHERE var=?");
    statement.bind(1, std::string_view("numdec"));
    // SQLite converts on reading, so a value stored as the text "2" gives 2.
    return statement.step() == SQLITE_ROW ? statement.columnInt(0) : 0;
}

NumberFormat loadNumberFormat() {
    NumberFormat format;
    format.numdec = readNumdec();
    format.sepdec = readConfig("sepdec");
    format.sepmil = readConfig("sepmil");
    format.divisa = readConfig("divisa");
    return format;
}

void upsertConfigAnswer(const Json::Value& answer) {
    const Json::Value& config = member(answer, "config");
    // arraySize gives 0 when "config" is absent or not a list, so such an answer writes nothing.
    for (Json::ArrayIndex i = 0; i < arraySize(config); ++i)
        upsertConfig(readText(config[i], "var"), readText(config[i], "value"));
}
