// One rule for numbers in every answer: a number sent as text is taken by every reader alike.
#include "store/database.h"
#include "store/json_read.h"
#include "support/demo_fixture.h"
#include "sync/entity_refresh.h"

#include <functional>

TEST(JsonRead, ANumberSentAsTextReadsLikeTheNumber) {
    struct Case {
        Json::Value value;
        int64_t number;
        double real;
    };
    const Case cases[] = {
        {Json::Value(7), 7, 7.0},
        {Json::Value("7"), 7, 7.0},
        {Json::Value("-3"), -3, -3.0},
        {Json::Value("99.50"), 99, 99.5},
        {Json::Value("9007199254740993"), 9007199254740993, 9007199254740992.0},
        {Json::Value(""), 0, 0.0},
        {Json::Value("7x"), 0, 0.0},
        {Json::Value(" 7"), 0, 0.0},
        {Json::Value("1e400"), 0, 0.0},
        {Json::Value("nan"), 0, 0.0},
        {Json::Value(Json::nullValue), 0, 0.0},
        {Json::Value(true), 1, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(readNumber64(c.value), c.number) << c.value.toStyledString();
        EXPECT_EQ(readReal(c.value), c.real) << c.value.toStyledString();
    }
}

// Each reader of a service answer over the same answers, with numbers and with numbers sent as
// text: the store ends the same.
class NumberRuleTest : public DemoServiceTest {};

TEST_F(NumberRuleTest, EveryReaderTakesNumbersSentAsText) {
    struct Reader {
        const char* name;
        std::function<FetchResult()> fetch;
        const char* stored;
    };
    const Reader readers[] = {
        {"getall", fetchItems, "SELECT * FROM items ORDER BY id"},
        {"gettipocobro", fetchTarifas,
         "SELECT * FROM tiposdecobro ORDER BY id; SELECT * FROM tarifas ORDER BY 1, 2"},
        {"getclientes", fetchClientes, "SELECT * FROM clientes ORDER BY id"},
        {"getcotizaciones", fetchCotizaciones, "SELECT * FROM cotizaciones ORDER BY id"},
        {"getconfig", fetchConfig, "SELECT * FROM configuracion ORDER BY 1"},
        {"getItemId", [] { return fetchItem(7); }, "SELECT * FROM items ORDER BY id"},
        {"getClienteId", [] { return fetchCliente(2); }, "SELECT * FROM clientes ORDER BY id"},
        {"getcotizacionid", [] { return fetchCotizacion(3); },
         "SELECT idcotizacion, iditem, cant, codigo, titulo, preciou, ivap FROM cotizacionitems "
         "ORDER BY 1, 2"},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        // The first statement of a pair names the table the reader fills.
        const std::string query = reader.stored;
        const std::string first = query.substr(0, query.find(';'));
        const std::string second =
            query.find(';') == std::string::npos ? "" : query.substr(query.find(';') + 2);
        const auto snapshot = [&] {
            auto all = rows(first);
            if (!second.empty())
                for (auto& row : rows(second))
                    all.push_back(row);
            return all;
        };
        // Each run starts from empty tables: a second run over the first's rows would pass
        // even if it stored nothing.
        const auto empty = [&] {
            for (const std::string& q : {first, second}) {
                if (q.empty())
                    continue;
                const size_t from = q.find("FROM ") + 5;
                ASSERT_TRUE(execStatement(mainDb(), "DELETE FROM " +
                                                        q.substr(from, q.find(' ', from) - from)));
            }
        };
        empty();
        ASSERT_TRUE(reader.fetch());
        const auto withNumbers = snapshot();
        ASSERT_FALSE(withNumbers.empty());

        empty();
        fault("*", "strings");
        const FetchResult asText = reader.fetch();
        server->setFault("*", std::nullopt);
        EXPECT_TRUE(asText) << asText.reason;
        EXPECT_EQ(snapshot(), withNumbers);
    }
}

// The answer on its way to the store cannot be written (a full disk, a folder in its place):
// a failed fetch, told in the log, and nothing lost.
TEST_F(NumberRuleTest, AnUnwritableAnswerFileIsAFailedFetchThatLosesNothing) {
    ASSERT_TRUE(fetchItems());
    const auto before = rows("SELECT * FROM items ORDER BY id");
    const std::string database = sqlite3_db_filename(mainDb(), "main");
    const auto inTheWay = std::filesystem::path(database).parent_path() / "respuesta.json.tmp";
    std::filesystem::create_directories(inTheWay / "ocupado");
    uiQueue.clear();
    EXPECT_EQ(fetchItems().outcome, FetchResult::Outcome::NotWritten);
    EXPECT_EQ(rows("SELECT * FROM items ORDER BY id"), before);
    const auto texts = loggedTexts();
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
        return t.starts_with("Error de disco: no se pudo escribir en respuesta.json.tmp");
    }));
    std::filesystem::remove_all(inTheWay);
    EXPECT_TRUE(fetchItems());
}
