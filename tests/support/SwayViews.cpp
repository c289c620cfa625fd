/*
 * Asks a running sway about its windows and outputs by running swaymsg and turning the JSON it
 * prints into the header's plain structs. Windows come from a walk down the layout tree that
 * carries the name of the enclosing output along, outputs from a flat list. A query that fails, or
 * whose answer does not parse, becomes an empty array, from which both public functions return an
 * empty vector.
 */
#include "support/SwayViews.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <nlohmann/json.hpp>

namespace testing_support {

namespace {
nlohmann::json ask(const char* what, const std::string& controlSocket)
{
    QProcess query;
    // Without a socket given, swaymsg inherits this process's environment, its SWAYSOCK included.
    if (!controlSocket.empty()) {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("SWAYSOCK"), QString::fromStdString(controlSocket));
        query.setProcessEnvironment(environment);
    }
    query.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QString::fromLatin1(what)});
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return nlohmann::json::array();
    // The last argument turns parse exceptions off, so malformed text comes back as a discarded
    // value.
    const auto answer = nlohmann::json::parse(query.readAllStandardOutput().toStdString(), nullptr, false);
    return answer.is_discarded() ? nlohmann::json::array() : answer;
}

SwayRect rectOf(const nlohmann::json& node, const char* name = "rect")
{
    const auto rect = node.value(name, nlohmann::json::object());
    return {rect.value("x", 0), rect.value("y", 0), rect.value("width", 0), rect.value("height", 0)};
}

// `output` names the nearest output above `node` and is empty at the root. Containers that only
// group others carry no pid: they add no view, but their children are still visited.
void collect(const nlohmann::json& node, const std::string& output, std::vector<SwayView>& views)
{
    const std::string type = node.value("type", std::string());
    const std::string within = type == "output" ? node.value("name", std::string()) : output;
    if (type == "con" || type == "floating_con") {
        if (node.contains("pid")) {
            SwayView view;
            view.id = node.value("id", std::int64_t{0});
            view.pid = node.value("pid", std::int64_t{0});
            view.title = node.value("name", std::string());
            // sway reports null here for windows that come through Xwayland, and reading null as a
            // string would throw.
            if (node.contains("app_id") && node["app_id"].is_string())
                view.appId = node["app_id"].get<std::string>();
            view.idleInhibited = node.value("inhibit_idle", false);
            view.applicationInhibitor = node.contains("idle_inhibitors")
                                        && node["idle_inhibitors"].value("application", std::string("none")) != "none";
            view.fullScreen = node.value("fullscreen_mode", 0) != 0;
            view.focused = node.value("focused", false);
            view.output = within;
            view.rect = rectOf(node);
            view.content = rectOf(node, "window_rect");
            view.drawn = rectOf(node, "geometry");
            views.push_back(view);
        }
    }
    // sway lists floating windows apart from tiled ones, so both lists are walked.
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(children, nlohmann::json::array()))
            collect(child, within, views);
    }
}
} // namespace

std::vector<SwayView> swayViews(const std::string& controlSocket)
{
    std::vector<SwayView> views;
    const auto tree = ask("get_tree", controlSocket);
    // A tree is one object, so the array that stands for a failed query is told apart here.
    if (tree.is_object())
        collect(tree, {}, views);
    return views;
}

std::vector<SwayOutput> swayOutputs(const std::string& controlSocket)
{
    std::vector<SwayOutput> outputs;
    for (const auto& output : ask("get_outputs", controlSocket)) {
        if (output.value("active", false))
            outputs.push_back({output.value("name", std::string()), rectOf(output)});
    }
    return outputs;
}

} // namespace testing_support
