#include "support/SwayViews.h"

#include <QProcess>
#include <nlohmann/json.hpp>

namespace testing_support {

namespace {
void collect(const nlohmann::json& node, std::vector<SwayView>& views)
{
    if (node.value("type", std::string()) == "con" || node.value("type", std::string()) == "floating_con") {
        if (node.contains("pid")) {
            SwayView view;
            view.pid = node.value("pid", std::int64_t{0});
            view.title = node.value("name", std::string());
            if (node.contains("app_id") && node["app_id"].is_string())
                view.appId = node["app_id"].get<std::string>();
            view.idleInhibited = node.value("inhibit_idle", false);
            view.applicationInhibitor = node.contains("idle_inhibitors")
                                        && node["idle_inhibitors"].value("application", std::string("none")) != "none";
            views.push_back(view);
        }
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const auto& child : node.value(children, nlohmann::json::array()))
            collect(child, views);
    }
}
} // namespace

std::vector<SwayView> swayViews()
{
    QProcess query;
    query.start(QStringLiteral("swaymsg"), {QStringLiteral("-r"), QStringLiteral("-t"), QStringLiteral("get_tree")});
    std::vector<SwayView> views;
    if (!query.waitForFinished(5000) || query.exitCode() != 0)
        return views;
    const auto tree = nlohmann::json::parse(query.readAllStandardOutput().toStdString(), nullptr, false);
    if (!tree.is_discarded())
        collect(tree, views);
    return views;
}

} // namespace testing_support
