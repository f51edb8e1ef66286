#include "data/repositories/catalog_repository.h"

#include "core/config/answer_bounds.h"
#include "core/config/app_config.h"
#include "core/utils/json_list_reader.h"
#include "core/utils/json_view.h"
#include "core/utils/worker.h"
#include "data/models/catalog_view_readers.h"
#include "data/services/api_service.h"

#include <QCoroFuture>
#include <memory>
#include <stdexcept>

namespace orvia {

namespace {

// What the worker hands back: the catalogue, or why its reader refused the answer.
struct ReadOutcome {
    CatalogResult result;
    std::optional<std::string> refused;
};

// The catalogue's lists and their bounds.
const json::ListPlace kCatalogLists{.path = {},
                                    .lists = {"categorias", "impresoras"},
                                    .values = {},
                                    .bounds = {{.most = answer_bounds::kCategorias,
                                                .modelBytes = sizeof(CategoriaModel),
                                                .inner = "productos",
                                                .innerTotal = answer_bounds::kProductos,
                                                .innerModelBytes = sizeof(ProductoModel)},
                                               {.most = answer_bounds::kImpresorasCocina}}};

// Runs on a worker thread: it works on its own copy of the bytes and touches nothing shared.
ReadOutcome readAnswer(QByteArray bytes, const QByteArray& contentType) {
    ReadOutcome out;
    try {
        QByteArray text = ApiService::utf8Body(bytes, contentType);
        bytes = QByteArray();
        // Counted before it is parsed: a list past its bound builds neither a document nor a model.
        if (json::countPlace(text, kCatalogLists).read.at == json::ListRead::TooLarge) {
            out.result = CatalogResult::failure(ApiService::kAnswerTooLarge);
            return out;
        }
        bool tooDeep = false;
        const std::optional<json::Document> document = json::Document::parse(text, &tooDeep);
        // The document holds its own copy of every text: the answer's bytes go back to the system
        // before the models are built beside the document.
        text = QByteArray();
        releaseFreedMemory();
        if (tooDeep) {
            out.result = CatalogResult::failure(ApiService::kConnectionError);
        } else if (!document) {
            throw std::runtime_error("la respuesta del catálogo no es un objeto");
        } else if (document->root().isNull()) {
            // A 2xx answer of JSON null has no body: the fallback text applies.
            out.result = CatalogResult::failure(CatalogRepository::kErrorCatalogo);
        } else {
            out.result = catalog_read::catalogo(document->root());
        }
    } catch (const std::exception& e) {
        out.refused = e.what();
    }
    return out;
}

} // namespace

QCoro::Task<CatalogResult> CatalogRepository::getCatalog(qint64 sucursalId) {
    Json body = Json::object();
    body["IdSucursal"] = sucursalId;
    body["origen"] = "pos";
    const QString url = m_api->config().refreshCatalogUrl();
    UnreadApiResponse response = co_await m_api->postUnread(url, std::move(body));
    if (!response.response.success)
        co_return CatalogResult::failure(response.response.error.value_or(kErrorCatalogo));
    // The answer's bytes become the catalogue off the event loop: a large one takes a while. Boxed:
    // the future keeps its own copy of a result, which would be made and freed on the loop.
    QFuture<std::shared_ptr<ReadOutcome>> reading =
        runOnWorker([bytes = std::move(response.body), type = std::move(response.contentType)]() mutable {
            return std::make_shared<ReadOutcome>(readAnswer(std::move(bytes), type));
        });
    std::shared_ptr<ReadOutcome> outcome = co_await reading;
    if (outcome->refused)
        throw std::runtime_error(*outcome->refused);
    co_return std::move(outcome->result);
}

} // namespace orvia
