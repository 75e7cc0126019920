// The named steps of a test driver that walks the real program: every step prints its name,
// every check a PASS or FAIL line naming its step, and the last line sums up (ctest matches it,
// since Wine's desktop launcher does not pass the driver's exit code on).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Runs the steps in order. A step that the later ones depend on says so by returning false;
// the remaining steps are then skipped and named in the summary.
class Steps {
public:
    void Run(const std::string& name, const std::function<bool()>& body) {
        ++m_number;
        if (!m_blockedBy.empty()) {
            std::printf("SKIP [%s] (step \"%s\" failed)\n", name.c_str(), m_blockedBy.c_str());
            m_skipped.push_back(name);
            return;
        }
        m_current = name;
        std::printf("STEP %d: %s\n", m_number, name.c_str());
        std::fflush(stdout);
        const int before = m_failures;
        if (!body()) {
            if (m_failures == before) Check(false, "the step could not finish");
            m_blockedBy = name;
        }
        if (m_failures != before) m_failed.push_back(name);
    }
    bool Check(bool ok, const std::string& what) {
        std::printf("%s [%s] %s\n", ok ? "PASS" : "FAIL", m_current.c_str(), what.c_str());
        std::fflush(stdout);
        if (!ok) {
            ++m_failures;
            if (m_onFailure) m_onFailure(what);
        }
        return ok;
    }
    // Called after each failed check (a walk keeps a screenshot of what the screen showed).
    void OnFailure(std::function<void(const std::string&)> action) { m_onFailure = std::move(action); }
    int Summary() const {
        if (m_failures == 0 && m_skipped.empty()) {
            std::printf("PASSED: 0 failure(s) in %d steps\n", m_number);
            return 0;
        }
        std::printf("FAILED: %d failure(s); failed steps: %s; skipped steps: %s\n", m_failures,
                    Join(m_failed).c_str(), Join(m_skipped).c_str());
        return 1;
    }

private:
    static std::string Join(const std::vector<std::string>& names) {
        std::string all;
        for (const auto& name : names) all += (all.empty() ? "\"" : ", \"") + name + "\"";
        return all.empty() ? "none" : all;
    }
    int m_number = 0;
    int m_failures = 0;
    std::string m_current;
    std::string m_blockedBy;
    std::vector<std::string> m_failed, m_skipped;
    std::function<void(const std::string&)> m_onFailure;
};
