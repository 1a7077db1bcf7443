#include "model/flowdoc.h"
#include "model/json.h"

#include <QtTest>

namespace {

QByteArray text(const JsonValue *v, bool indented = false)
{
    char *t = indented ? jv_serialize_pretty(v) : jv_serialize(v);
    QByteArray out = t ? QByteArray(t) : QByteArray("WRITE FAILED");
    jv_free_text(t);
    return out;
}

} // namespace

class TestFlowDoc : public QObject
{
    Q_OBJECT

private slots:
    void newDocument();
    void updateKeepsPositions_data();
    void updateKeepsPositions();
    void classify_data();
    void classify();
    void nullRoot();
};

void TestFlowDoc::newDocument()
{
    JsonValue *doc = jv_init_object();
    QCOMPARE(applyNewDocumentDefaults(jv_object(doc)), 0);
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    QCOMPARE(text(doc, true),
             QByteArray("{\n"
                        "    \"global\": {\n"
                        "        \"ttsurl\": \"http:\\/\\/127.0.0.1:9989\\/tts\",\n"
                        "        \"interrupt\": \"0\",\n"
                        "        \"vad_mode\": \"0\",\n"
                        "        \"vad_filter\": \"0.2\",\n"
                        "        \"asrproxy_addr\": \"127.0.0.1:9988\",\n"
                        "        \"vad_min_active_time_ms\": \"120\",\n"
                        "        \"vad_max_end_silence_time_ms\": \"800\",\n"
                        "        \"wait_speech_timeout_ms\": \"3000\",\n"
                        "        \"max_speech_time_ms\": \"15000\"\n"
                        "    },\n"
                        "    \"version\": 3,\n"
                        "    \"lock\": false\n"
                        "}"));
    jv_free(doc);
}

void TestFlowDoc::updateKeepsPositions_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("appended when missing")
        << QByteArray("{\"flow\":{}}") << QByteArray("{\"flow\":{},\"version\":3,\"lock\":false}");
    QTest::newRow("replaced in place, any kind")
        << QByteArray("{\"lock\":true,\"a\":1,\"version\":\"2\"}")
        << QByteArray("{\"lock\":false,\"a\":1,\"version\":3}");
    QTest::newRow("version object replaced") << QByteArray("{\"version\":{\"x\":1},\"lock\":null}")
                                             << QByteArray("{\"version\":3,\"lock\":false}");
    QTest::newRow("unknown keys preserved")
        << QByteArray("{\"zz\":[L5],\"global\":{\"ttsurl\":\"u\"}}")
        << QByteArray("{\"zz\":[L5],\"global\":{\"ttsurl\":\"u\"},\"version\":3,\"lock\":false}");
}

void TestFlowDoc::updateKeepsPositions()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    JsonValue *doc = jv_parse(input.constData());
    QVERIFY(doc);
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    QCOMPARE(text(doc), expected);
    // A second update changes nothing more.
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    QCOMPARE(text(doc), expected);
    jv_free(doc);
}

void TestFlowDoc::classify_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("one category two ids")
        << QByteArray("{\"classify\":{\"A类\":{\"1\":[{\"variable\":\"rounds\",\"compare\":\">\","
                      "\"value\":3}],\"2\":[]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"A类\",\"id\":\"1\",\"rule\":[{\"variable\":"
                      "\"rounds\",\"compare\":\">\",\"value\":3}]},{\"name\":\"A类\",\"id\":\"2\","
                      "\"rule\":[]}],\"version\":3,\"lock\":false}");
    QTest::newRow("members reordered, extra rule members dropped")
        << QByteArray("{\"classify\":{\"B\":{\"7\":[{\"value\":1.5,\"extra\":1,\"compare\":\"=\","
                      "\"variable\":\"v\"}]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"B\",\"id\":\"7\",\"rule\":[{\"variable\":\"v\","
                      "\"compare\":\"=\",\"value\":1.5}]}],\"version\":3,\"lock\":false}");
    QTest::newRow("missing or mistyped rule members")
        << QByteArray("{\"classify\":{\"C\":{\"1\":[{\"variable\":5,\"value\":\"9\"},{}]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"C\",\"id\":\"1\",\"rule\":[{\"value\":0},"
                      "{\"value\":0}]}],\"version\":3,\"lock\":false}");
    QTest::newRow("non-object rule items skipped")
        << QByteArray("{\"classify\":{\"C\":{\"1\":[3,\"x\",{\"compare\":\"<\"}]}}}")
        << QByteArray("{\"classify\":[{\"name\":\"C\",\"id\":\"1\",\"rule\":[{\"compare\":\"<\","
                      "\"value\":0}]}],\"version\":3,\"lock\":false}");
    QTest::newRow("category not an object contributes nothing")
        << QByteArray("{\"classify\":{\"X\":5,\"Y\":{\"2\":{}}}}")
        << QByteArray("{\"classify\":[{\"name\":\"Y\",\"id\":\"2\",\"rule\":[]}],\"version\":3,"
                      "\"lock\":false}");
    QTest::newRow("empty object becomes empty array")
        << QByteArray("{\"classify\":{}}")
        << QByteArray("{\"classify\":[],\"version\":3,\"lock\":false}");
    QTest::newRow("keeps its position")
        << QByteArray("{\"a\":1,\"classify\":{\"N\":{\"i\":[]}},\"version\":2,\"z\":0}")
        << QByteArray("{\"a\":1,\"classify\":[{\"name\":\"N\",\"id\":\"i\",\"rule\":[]}],"
                      "\"version\":3,\"z\":0,\"lock\":false}");
    QTest::newRow("array left alone")
        << QByteArray("{\"classify\":[{\"name\":\"A\",\"x\":1}]}")
        << QByteArray("{\"classify\":[{\"name\":\"A\",\"x\":1}],\"version\":3,\"lock\":false}");
    QTest::newRow("other kinds left alone")
        << QByteArray("{\"classify\":\"old\"}")
        << QByteArray("{\"classify\":\"old\",\"version\":3,\"lock\":false}");
}

void TestFlowDoc::classify()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, expected);
    JsonValue *doc = jv_parse(input.constData());
    QVERIFY(doc);
    QCOMPARE(updateLoadedDocument(jv_object(doc)), 0);
    QCOMPARE(text(doc), expected);
    jv_free(doc);
}

void TestFlowDoc::nullRoot()
{
    QCOMPARE(applyNewDocumentDefaults(nullptr), -1);
    QCOMPARE(updateLoadedDocument(nullptr), -1);
}

QTEST_APPLESS_MAIN(TestFlowDoc)
#include "tst_flowdoc.moc"
