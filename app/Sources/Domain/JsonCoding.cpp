/*
 * Converts the domain's values to JSON and back. Encoding picks a `Writer::write` overload by
 * type, and decoding fills a fresh value through the matching `Reader::read` overload. Both walk
 * records through `forEachField`, so the two directions cannot disagree about a key, and both take
 * enumeration names from the same lists. Reading goes on after a mistake, but `Reader` keeps the
 * first message and `decode` then discards the partly filled value.
 */
#include "Domain/JsonCoding.h"

#include "Domain/JsonValues.h"

#include <QJsonArray>
#include <QJsonObject>

namespace larkmoor::Json {

namespace {

// Each enumeration's names, in the order of its cases.

QStringList names(TransportState) {
    // The position is what counts: writing looks the name up by the enumerator's number and
    // reading casts the index back. "paused" stands at 2 because `TransportState::paused` is 2, so
    // a new case needs its name at the same place here.
    return {"stopped", "playing", "paused", "priming"};
}

QStringList names(RepeatMode) {
    return {"off", "all", "one"};
}

QStringList names(AudioStreamFormat::SampleFormat) {
    return {"int16Interleaved", "float32Interleaved"};
}

QStringList names(AudioTransport) {
    // "virtual" stands for `virtual_`, whose underscore is there because the bare word is a C++
    // keyword.
    return {"builtIn",     "usb",     "bluetooth", "hdmi",      "displayPort",
            "thunderbolt", "airPlay", "virtual",   "aggregate", "other"};
}

QStringList names(RouteUnavailableReason) {
    return {"deviceDisappeared",      "rendererFailed",          "noSelection",
            "airPlayUnreachable",     "airPlayClockPortsBusy",   "localNetworkDenied",
            "airPlayPairingRequired", "airPlayAccessRestricted", "airPlayClockPortsDenied",
            "airPlayOtherPort",       "airPlayRefusedToStart"};
}

QStringList names(VolumeKeyModifier) {
    QStringList names;
    // This takes the spelling from `rawValue`, so it has one source. `allVolumeKeyModifiers` must
    // list the cases in the order of their numbers, counted from 0, for the index to fit.
    for (const VolumeKeyModifier modifier : allVolumeKeyModifiers) {
        names.append(rawValue(modifier));
    }
    return names;
}

template <typename Value>
concept Record = AnyOf<Value, TrackMetadata, LocalAudioDevice, AirPlayReceiver, AudioStreamFormat>;

/// Shows `visit` each key of a record with its field, for writing and reading alike.
template <typename Value>
void forEachField(Value& record, auto visit) {
    using Plain = std::remove_const_t<Value>;
    // Writing passes a const record and reading a mutable one, so the const is stripped before the
    // types are compared.
    if constexpr (std::same_as<Plain, TrackMetadata>) {
        visit("spotifyID", record.spotifyID);
        visit("title", record.title);
        visit("artists", record.artists);
        visit("album", record.album);
        visit("duration", record.duration);
        visit("artworkURL", record.artworkURL);
    } else if constexpr (std::same_as<Plain, LocalAudioDevice>) {
        visit("uid", record.uid);
        visit("name", record.name);
        visit("transport", record.transport);
        visit("outputChannelCount", record.outputChannelCount);
    } else if constexpr (std::same_as<Plain, AirPlayReceiver>) {
        visit("serviceName", record.serviceName);
        visit("name", record.name);
        visit("resolvedHost", record.resolvedHost);
        visit("memberHosts", record.memberHosts);
    } else {
        // Only `AudioStreamFormat` is left of the `Record` types here. A type added to `Record`
        // without its own branch would land here too.
        visit("sampleFormat", record.sampleFormat);
        visit("sampleRate", record.sampleRate);
        visit("channelCount", record.channelCount);
    }
}

struct Writer {
    static QJsonValue write(const auto& plain)
        requires std::constructible_from<QJsonValue, decltype(plain)>
    {
        return plain;
    }
    static QJsonValue write(const QStringList& list) { return QJsonArray::fromStringList(list); }
    // The fully encoded form has its special characters percent-encoded, which suits the strict
    // parsing on the way back.
    static QJsonValue write(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }
    // Written as an integer rather than a double, so large counts stay exact: 1.5 s becomes
    // 1500000000.
    static QJsonValue write(Duration duration) { return qint64{duration.count()}; }
    // Being no template, this overload wins over the one for enumerations below, so `noSelection`
    // becomes {"noSelection": {}} and not a plain string.
    static QJsonValue write(RouteUnavailableReason reason) { return QJsonObject{{name(reason), QJsonObject()}}; }

    template <typename Enum>
        requires std::is_enum_v<Enum>
    static QJsonValue write(Enum value) {
        return name(value);
    }

    template <typename Value>
    static QJsonValue write(const std::optional<Value>& value) {
        // Inserting an undefined value into a `QJsonObject` leaves the key out, which is how an
        // empty optional disappears from its record.
        return value ? write(*value) : QJsonValue::Undefined;
    }

    static QJsonValue write(const Record auto& record) {
        QJsonObject object;
        forEachField(record, [&](const char* key, const auto& field) { object.insert(key, write(field)); });
        return object;
    }

    static QJsonValue write(const OutputRoute& route) {
        return route.match([](OutputRoute::Unselected) { return QJsonObject{{"unselected", QJsonObject()}}; },
                           [](const LocalAudioDevice& device) {
                               return QJsonObject{{"localDevice", QJsonObject{{"_0", write(device)}}}};
                           },
                           [](const AirPlayReceiver& receiver) {
                               return QJsonObject{{"airPlay", QJsonObject{{"_0", write(receiver)}}}};
                           });
    }

    // The value must be a real enumerator, since `at` requires an index inside the list.
    static QString name(auto value) { return names(value).at(std::to_underlying(value)); }
};

/// Fills in what it can, and remembers the first thing that was wrong.
struct Reader {
    // Empty as long as everything read so far was right; `decode` takes that as success.
    std::optional<QString> error;

    void read(const QJsonValue& json, QString& text) { take(string(json), text, "Expected a string."); }
    void read(const QJsonValue& json, double& real) { take(number(json), real, "Expected a number."); }
    // A fraction or a number beyond the range of int is refused, not rounded: 2.0 reads as 2,
    // while 2.5 is an error.
    void read(const QJsonValue& json, int& whole) { take(wholeNumber<int>(json), whole, "Expected an integer."); }

    void read(const QJsonValue& json, Duration& duration) {
        // Stays 0 when the number is refused, so the duration has a definite value even then.
        Duration::rep count = 0;
        take(wholeNumber<Duration::rep>(json), count, "Expected an integer.");
        duration = Duration(count);
    }

    void read(const QJsonValue& json, QUrl& url) {
        // A value that is no string gives an empty text here, and an empty URL is not valid, so it
        // ends in the same error.
        url = QUrl(json.toString(), QUrl::StrictMode);
        expect(url.isValid(), "Expected a URL.");
    }

    void read(const QJsonValue& json, QStringList& list) {
        expect(json.isArray(), "Expected an array.");
        // For anything but an array, `toArray` is empty and the loop does nothing.
        for (const auto element : json.toArray()) {
            read(element, list.emplace_back());
        }
    }

    template <typename Enum>
        requires std::is_enum_v<Enum>
    void read(const QJsonValue& json, Enum& value) {
        // The match is exact, so "Playing" is not "playing". A value that is no string yields an
        // empty text, which matches no case.
        const qsizetype index = names(value).indexOf(json.toString());
        if (expect(index >= 0, "Expected the name of a case.")) {
            value = static_cast<Enum>(index);
        }
    }

    template <typename Value>
    void read(const QJsonValue& json, std::optional<Value>& value) {
        // Null and a missing key both leave the optional empty. A value that is present must still
        // be of the right kind, or decoding fails.
        if (!isAbsent(json)) {
            read(json, value.emplace());
        }
    }

    void read(const QJsonValue& json, Record auto& record) {
        // Checked before the fields, so that this message is the one kept. Indexing something that
        // is no object gives undefined values, and each required field would then complain as
        // well.
        expect(json.isObject(), "Expected an object.");
        forEachField(record, [&](const char* key, auto& field) { read(json[key], field); });
    }

    void read(const QJsonValue& json, RouteUnavailableReason& reason) {
        // The explicit template argument picks the overload for enumerations; without it this
        // function would call itself without end. {"noSelection": {}} is reduced to "noSelection",
        // which has index 2.
        read<RouteUnavailableReason>(onlyCase(json, names(reason)), reason);
    }

    void read(const QJsonValue& json, OutputRoute& route) {
        const QString name = onlyCase(json, {"unselected", "localDevice", "airPlay"});
        const auto readOutput = [&](auto output) {
            read(json[name][u"_0"], output);
            // Assigned even if reading the output failed, which does no harm because `decode`
            // drops the route once an error is set.
            route = output;
        };
        // "unselected" needs no branch, since a new `OutputRoute` already starts in that case.
        if (name == u"localDevice") {
            readOutput(LocalAudioDevice());
        } else if (name == u"airPlay") {
            readOutput(AirPlayReceiver());
        }
    }

    QString onlyCase(const QJsonValue& json, QStringList cases) {
        // Keeps only the cases that appear as keys. A key that holds null still counts as present
        // and fails the object check below.
        cases.removeIf([&](const QString& name) { return json[name].isUndefined(); });
        expect(json.isObject(), "Expected an object.");
        expect(cases.size() == 1, "Invalid number of keys found, expected one.");
        // `value(0)` gives an empty name when no case is left, where `at(0)` would be out of
        // range.
        expect(json[cases.value(0)].isObject(), "Expected an object.");
        return cases.value(0);
    }

    template <typename Value>
    void take(const std::optional<Value>& found, Value& value, const char* otherwise) {
        // On failure the target keeps what it held before.
        if (expect(found.has_value(), otherwise)) {
            value = *found;
        }
    }

    bool expect(bool holds, const char* otherwise) {
        // Later errors often follow from the first one, so they do not replace it.
        if (!holds && !error) {
            error = otherwise;
        }
        return holds;
    }
};

} // namespace

template <Codable Value>
QJsonValue Coding<Value>::encode(const Value& value) {
    return Writer::write(value);
}

template <Codable Value>
std::expected<Value, QString> Coding<Value>::decode(const QJsonValue& json) {
    // The braces give enumerations a defined value too, even if nothing is read into them.
    Value value{};
    Reader reader;
    reader.read(json, value);
    if (reader.error) {
        return std::unexpected(*reader.error);
    }
    return value;
}

// The templates' bodies are in this source file, so other files can link only to the types
// instantiated here. A type added to `Codable` needs a line here as well.
template struct Coding<TransportState>;
template struct Coding<RepeatMode>;
template struct Coding<TrackMetadata>;
template struct Coding<AudioTransport>;
template struct Coding<LocalAudioDevice>;
template struct Coding<AirPlayReceiver>;
template struct Coding<OutputRoute>;
template struct Coding<RouteUnavailableReason>;
template struct Coding<AudioStreamFormat::SampleFormat>;
template struct Coding<AudioStreamFormat>;
template struct Coding<VolumeKeyModifier>;

} // namespace larkmoor::Json
