#include "tests/e2e/device_log_json.h"

#include "tests/support/device_log_reader.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace e2e {
namespace {

nlohmann::json jsonOf(const foundation::Dictionary& entry);

// JSON text holds only the kinds below: the reader made the value from it.
nlohmann::json jsonOf(const foundation::Value& value)
{
    switch (value.kind()) {
    case foundation::Value::Kind::Null:
        return nullptr;
    case foundation::Value::Kind::Boolean:
        return *value.asBool();
    case foundation::Value::Kind::Integer:
        return *value.asInteger();
    case foundation::Value::Kind::Real:
        return *value.asReal();
    case foundation::Value::Kind::String:
        return *value.asString();
    case foundation::Value::Kind::Array: {
        nlohmann::json array = nlohmann::json::array();
        for (const foundation::Value& item : *value.asArray())
            array.push_back(jsonOf(item));
        return array;
    }
    case foundation::Value::Kind::Dictionary:
        return jsonOf(*value.asDictionary());
    case foundation::Value::Kind::Bytes:
    case foundation::Value::Kind::Date:
        break;
    }
    ADD_FAILURE() << "a device log entry holds a " << foundation::kindName(value.kind());
    return nullptr;
}

nlohmann::json jsonOf(const foundation::Dictionary& entry)
{
    nlohmann::json object = nlohmann::json::object();
    for (const auto& [key, member] : entry)
        object[key] = jsonOf(member);
    return object;
}

std::vector<nlohmann::json> jsonOf(const std::vector<foundation::Dictionary>& entries)
{
    std::vector<nlohmann::json> converted;
    for (const foundation::Dictionary& entry : entries)
        converted.push_back(jsonOf(entry));
    return converted;
}

} // namespace

std::vector<nlohmann::json> readDeviceLog(const std::filesystem::path& file)
{
    return jsonOf(testing_support::readDeviceLog(file));
}

std::vector<nlohmann::json> eventsNamed(const std::filesystem::path& file, std::string_view event)
{
    return jsonOf(testing_support::eventsNamed(file, event));
}

bool waitForEvent(const std::filesystem::path& file, std::string_view event)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        const std::vector<foundation::Dictionary> log =
            testing_support::readDeviceLog(file, testing_support::LogState::BeingWritten);
        if (!testing_support::eventsNamed(log, event).empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "the device log got no " << event << " in 60 s";
    return false;
}

std::optional<std::size_t> findEvent(const std::vector<nlohmann::json>& log, std::string_view event,
                                     std::size_t from)
{
    for (std::size_t i = from; i < log.size(); ++i) {
        if (log[i].value("event", "") == event)
            return i;
    }
    return std::nullopt;
}

} // namespace e2e
