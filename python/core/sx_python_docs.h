#pragma once
// The descriptions that help() shows for a module's functions, classes and
// methods: the comments of the public headers, which gen_binding_docs.py
// writes into a generated header at build time (one text, in the headers).

#include <initializer_list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sx_python {

class doc_table {
  public:
    // Keys are C++ names, "name" or "name(param,...)" for one overload;
    // methods are "class::name".
    struct entry {
        const char* key;
        const char* doc;
    };
    // A class, or a type alias of one: its description and the names of its
    // bases (the target of an alias), space-separated.
    struct class_entry {
        const char* name;
        const char* doc;
        const char* bases;
    };

    doc_table(const char* prefix, std::initializer_list<entry> functions,
              std::initializer_list<entry> methods, std::initializer_list<class_entry> classes)
        : d_prefix(prefix)
    {
        for (const entry& e : functions)
            d_functions.emplace(e.key, e.doc);
        for (const entry& e : methods)
            d_methods.emplace(e.key, e.doc);
        for (const class_entry& c : classes) {
            std::vector<std::string> bases;
            std::string all = c.bases;
            for (size_t k = 0; k < all.size();) {
                size_t end = all.find(' ', k);
                end = end == std::string::npos ? all.size() : end;
                if (end > k)
                    bases.push_back(all.substr(k, end - k));
                k = end + 1;
            }
            d_classes.emplace(c.name, std::make_pair(std::string(c.doc), std::move(bases)));
        }
    }

    const std::string& prefix() const { return d_prefix; }

    // The C++ class behind a Python class name: the name itself, or the name
    // with the library's prefix (top_block is sx_top_block).
    std::string class_name(const std::string& python_name) const
    {
        if (d_classes.count(python_name) || !d_classes.count(d_prefix + python_name))
            return python_name;
        return d_prefix + python_name;
    }

    // The description of a class; empty when its header has none.
    std::string class_doc(const std::string& cpp_name) const
    {
        auto c = d_classes.find(cpp_name);
        return c == d_classes.end() ? std::string() : c->second.first;
    }

    // The description of a module function bound as python_name: the C++
    // factory (prefix + make_ + name), the function prefix + name or the
    // function of that name, for the overload of these parameter names
    // first, else for any overload.
    std::string function_doc(const std::string& python_name,
                             const std::vector<std::string>& params) const
    {
        for (const std::string& name :
             {d_prefix + "make_" + python_name, d_prefix + python_name, python_name}) {
            std::string found = function_doc_of(name, params);
            if (!found.empty())
                return found;
        }
        return std::string();
    }

    // The description of the C++ function of exactly this name.
    std::string function_doc_of(const std::string& cpp_name,
                                const std::vector<std::string>& params) const
    {
        return lookup(d_functions, cpp_name, params);
    }

    // The description of a method of a C++ class, found on the class or on
    // its bases (through aliases to their targets).
    std::string method_doc(const std::string& cpp_class, const std::string& name,
                           const std::vector<std::string>& params) const
    {
        std::vector<std::string> seen;
        return method_doc_in(cpp_class, name, params, seen);
    }

  private:
    using map = std::unordered_map<std::string, const char*>;

    static std::string lookup(const map& m, const std::string& name,
                              const std::vector<std::string>& params)
    {
        std::string key = name + "(";
        for (size_t k = 0; k < params.size(); ++k)
            key += (k ? "," : "") + params[k];
        auto e = m.find(key + ")");
        if (e == m.end())
            e = m.find(name);
        return e == m.end() ? std::string() : std::string(e->second);
    }

    std::string method_doc_in(const std::string& cls, const std::string& name,
                              const std::vector<std::string>& params,
                              std::vector<std::string>& seen) const
    {
        for (const std::string& s : seen)
            if (s == cls)
                return std::string();
        seen.push_back(cls);
        std::string found = lookup(d_methods, cls + "::" + name, params);
        if (!found.empty())
            return found;
        auto c = d_classes.find(cls);
        if (c == d_classes.end())
            return std::string();
        for (const std::string& base : c->second.second) {
            found = method_doc_in(base, name, params, seen);
            if (!found.empty())
                return found;
        }
        return std::string();
    }

    std::string d_prefix;
    map d_functions;
    map d_methods;
    std::unordered_map<std::string, std::pair<std::string, std::vector<std::string>>> d_classes;
};

} // namespace sx_python
