// The screen's design: properties, the inherited components' changes, the 35 controls, the
// message table, the data sources and queries with their SQL and fields, and the creation.
#include "screen/TfrmDeprContBem.h"

#include "host/comp/glyphs.h"
#include "host/data/connection.h"

#include <QDateTime>

namespace {

// Builds the font by value, so a caller may take the address of its own local copy, as buildDesign
// does for the two bold labels, or pass a temporary straight to ApplyFont.
vcl::TFont captionFont()
{
    vcl::TFont f;
    f.Bold = true;
    f.Color = vcl::clWindowText;
    return f;
}

vcl::TFont inputFont()
{
    vcl::TFont f;
    f.Color = vcl::clWindowText;
    return f;
}

// Goes with the two name fields, edtNmEmpresa and edtNmIndice, which are disabled: the greyed text
// colour matches a field that the user cannot type into.
vcl::TFont displayFont()
{
    vcl::TFont f;
    f.Color = vcl::clInactiveCaption;
    return f;
}

// Hands the same pointer back, so a control can be created, placed and stored in its member in one
// expression. Coordinates are relative to the control's parent: Label1 at 6, 30 lies inside
// grbPeriodo, not at that point of the form.
template <class C> C* place(C* control, int left, int top, int width, int height, int tabOrder = -1)
{
    vcl::SetBounds(control, left, top, width, height);
    // Decided at compile time: for a class without TWinControl as a base the assignment is
    // dropped, so such a class needs no TabOrder member and the tabOrder argument is ignored. For
    // a TWinControl an omitted argument writes -1.
    if constexpr (std::is_base_of_v<vcl::TWinControl, C>)
        control->TabOrder = tabOrder;
    return control;
}

// A null font leaves the label's font untouched, as with the De and Até labels inside the date
// groups. The name goes through fromLatin1 and must stay plain ASCII; the caption arrives as a
// QString because UTF-8 accents read as Latin-1 would split, "é" becoming two characters.
vcl::TLabel* label(QWidget* parent, const char* name, const QString& caption, const vcl::TFont* font = nullptr)
{
    auto* l = new vcl::TLabel(parent, QString::fromLatin1(name));
    // The font first: the label fits its width to the caption in the font it shows it in.
    if (font)
        vcl::ApplyFont(l, *font);
    l->SetCaption(caption);
    return l;
}

// Ties a search button to the control it serves and to the data source it searches. Both pointers
// are stored as they are at the call, so the associate and the source have to exist beforehand.
comp::TBtnPesquisa* lookupButton(QWidget* parent, const char* name, QWidget* associate, data::TDataSource* source,
                                 const QString& emptyError)
{
    auto* b = new comp::TBtnPesquisa(parent, QString::fromLatin1(name));
    b->SetAssociate(associate);
    b->DataSource = source;
    b->EmptyError = emptyError;
    vcl::SetHint(b, QStringLiteral("Pesquisar"), false);
    b->SetGlyph(comp::LookupButtonBitmap(), 2);
    return b;
}

// Gives the four date editors of the screen one common set-up; position, background colour and the
// exit handler are left to the caller.
comp::TDateEditPlus* dateEdit(QWidget* parent, const char* name)
{
    auto* d = new comp::TDateEditPlus(parent, QString::fromLatin1(name));
    d->ValidDateColor = vcl::clBlue;
    d->SaveTime = false;
    // Seven names starting with Sunday; the position in the list identifies the day, so entries
    // may be translated but not reordered or dropped.
    d->NomeSemana = {QStringLiteral("Domingo"), QStringLiteral("Segunda"), QStringLiteral("Terça"),
                     QStringLiteral("Quarta"),  QStringLiteral("Quinta"),  QStringLiteral("Sexta"),
                     QStringLiteral("Sábado")};
    d->SetButtonBitmap(comp::CalendarButtonBitmap());
    d->SetFont(inputFont());
    return d;
}

// Creates a read-only query with the settings all queries of this screen share. It is set up but
// not opened here, and parameter values are still to be supplied by whoever opens it.
data::TADOIBQuery* query(QObject* owner, const char* name, const QStringList& sql)
{
    auto* q = new data::TADOIBQuery(owner, QString::fromLatin1(name));
    // Without the shared data module the query is still built, just with no connection, database
    // or transaction. The three links are read once, here, so the data module has to be in place
    // before the screen is constructed.
    if (data::dtmDBGeral) {
        q->ADOConnection = data::dtmDBGeral->adcGeral;
        q->DataBase = data::dtmDBGeral->dtbGeral;
        q->Transaction = data::dtmDBGeral->ibtGeral;
    }
    q->ADOLockType = data::ltReadOnly;
    q->ADOCursorType = data::ctKeyset;
    q->ADOCursorLocation = data::clUseClient;
    q->ADOCacheSize = 1;
    // In ADO a maximum of 0 means no limit, so the lookups are not cut off after a number of rows.
    q->ADOMaxRecords = 0;
    q->ParamCheck = true;
    q->ADOPrepared = false;
    q->ADOEnableBCD = false;
    q->ADOFiltered = false;
    q->ADOMarshalOptions = data::moMarshalAll;
    q->CachedUpdates = false;
    q->ObjectView = false;
    q->AutoCalcFields = true;
    q->SetSQL(sql);
    // Runs after SetSQL because the parameter list comes from the SQL text, with ParamCheck
    // already on. Each parameter is declared as a string, the date parameters of the index value
    // queries included; a query that needs another type has to change it after this function
    // returns. With no parameters, as in qryCentCust, the loop does nothing.
    for (int i = 0; i < q->Params().Count(); ++i)
        q->Params().Items(i).SetDataType(data::ftString);
    return q;
}

// Binds a field object of class F to one result column. An empty label, a width of 0 or a size of
// 0 means "leave the field's own default". For example, ("Código", 8, 6) shows a column 8 wide for
// values of size 6, while ("Nome", 0, 50) sets the size and leaves the width alone.
template <class F>
F* field(QObject* owner, data::TADOIBQuery* q, const char* name, const char* column, const QString& label = {},
         int displayWidth = 0, int size = 0)
{
    auto* f = new F(owner, q->Query(), QString::fromLatin1(name), QString::fromLatin1(column));
    if (!label.isEmpty())
        f->SetDisplayLabel(label);
    if (displayWidth > 0)
        f->SetDisplayWidth(displayWidth);
    if (size > 0)
        f->SetSize(size);
    return f;
}

// Links both ways: the source reads from the query's data set, and the query knows its source. The
// query must therefore be created first. The company and index sources are made by hand in
// buildDataAccess, but end up with the same two links.
data::TDataSource* source(QObject* owner, const char* name, data::TADOIBQuery* q)
{
    auto* s = new data::TDataSource(owner, QString::fromLatin1(name));
    s->DataSet = q->Query();
    q->DataSource = s;
    return s;
}

} // namespace

// Relies on the base constructor having created the inherited controls, since it changes their
// captions and sizes straight away. The control, query and field members have no initializers, so
// none may be read until the build methods below have assigned them.
TfrmDeprContBem::TfrmDeprContBem(vcl::TApplication* Owner) : report::TfrmDadosGerRel(Owner)
{
    setObjectName(QStringLiteral("frmDeprContBem"));
    SetCaption(QStringLiteral("Relatório Depreciação Contábil de Bem"));
    FormStyle = vcl::fsMDIChild;
    Visible = true;
    BorderStyle = vcl::bsSingle;
    SetClientSize(574, 316);
    SetDesignPosition(457, 320);

    // Inherited components.
    lblCodTela->SetCaption(QStringLiteral("KVD04700"));
    // The inherited controls are only widened or narrowed to fit this form; passing each one's
    // current height back keeps the base screen's vertical layout.
    lblCodTela->resize(52, lblCodTela->height());
    grbDadosRel->resize(574, 289);
    bvlSeparator->resize(570, bvlSeparator->height());
    panRelat->resize(570, panRelat->height());
    cbbReportNames->resize(499, cbbReportNames->height());
    panMenu->resize(574, panMenu->height());
    lblCodRel->SetCaption(QStringLiteral("KVD047"));
    lblCodRel->resize(40, lblCodRel->height());
    // Each entry is a key, a bar and the text. The key is matched by name elsewhere, so the text
    // may be reworded but the key may not; the ">" in "DataIni>Fin" belongs to the key.
    // "Arq_Rel_Err" takes two values, and their order matters: report code first, directory
    // second.
    msgPadrao->Messages = {
        QStringLiteral("Arq_Rel_Err|O arquivo contendo a definição do relatório de código '%s' não foi encontrado no "
                       "diretório '%s'."),
        QStringLiteral("NovoCaption|Título do relatório"),
        QStringLiteral("NovoPrompt|Informe o título do relatório:"),
        QStringLiteral("VD_TRAD|Validando tradução de relatórios"),
        QStringLiteral("GRUPOBEM|Grupo de Bem"),
        QStringLiteral("GRUPOBEM_N_CAD|Não há Grupo de Bem cadastrado."),
        QStringLiteral("BEM|Bem"),
        QStringLiteral("BEM_N_CAD|Não há bens cadastrados."),
        QStringLiteral("FILIAL|Filial"),
        QStringLiteral("FILIAL_N_CAD|Não há Filial cadastrado."),
        QStringLiteral("CENTCUST|Centro de Custo"),
        QStringLiteral("CENTCUST_N_CAD|Não há Centro de Custo cadastrado."),
        QStringLiteral("EMP_INF|Empresa deve ser Informada."),
        QStringLiteral("EMP_N_CAD|Empresa não cadastrada."),
        QStringLiteral("GRBEM_INF|Grupo de bem deve ser informado."),
        QStringLiteral("BEM_INF|Bem deve ser informado."),
        QStringLiteral("FILI_INF|Filial deve ser informada."),
        QStringLiteral("CENTC_INF|Centro de custo deve ser informado."),
        QStringLiteral("Datas_Inf|Período deve ser informado."),
        QStringLiteral("DataIni_Inf|Período Inicial deve ser informado."),
        QStringLiteral("DataFin_Inf|Período Final deve ser informado."),
        QStringLiteral("DataIni>Fin|Data de período inicial não pode ser maior do que a data de período final."),
        QStringLiteral("DataAquiIni_Inf|Data de aquisição inicial deve ser informada."),
        QStringLiteral("DataAquiFin_Inf|Data de aquisição final deve ser informada."),
        QStringLiteral(
            "DataAquiIni>Fin|Data de aquisição inicial não pode ser maior do que a data de aquisição final."),
        QStringLiteral("N_Ind_Cad|Índice Finaceiro não cadastrado. "),
    };
    // Both arguments are passed on by reference, so the parameter values and the Continue flag
    // that the handler writes reach the component that raised the event.
    rpddPadrao->BeforeGetQueryParams = [this](data::TParams& Params, bool& Continue) {
        rpddPadraoBeforeGetQueryParams(Params, Continue);
    };

    // Data access comes before the design because the lookup buttons store the data source
    // pointers while they are built. In the opposite order they would copy members that have not
    // been assigned yet.
    buildDataAccess();
    buildDesign();
    buildVariantesMenu();
    buildListCounts();
    // The constructor stores the handler without calling it. The start values are set when
    // OnCreate is raised, by which time the controls exist and their events are attached.
    OnCreate = [this](vcl::TObject* Sender) { FormCreate(Sender); };
}

// Creates the queries, their field objects and the data sources that the lookups use. In the SQL a
// parameter holding 'T' switches its condition off; queries without such a test need a real value.
void TfrmDeprContBem::buildDataAccess()
{
    dtsEmpresa = new data::TDataSource(this, QStringLiteral("dtsEmpresa"));
    // P_TCDEMPRESA chooses between one company and all: with P_CDEMPRESA = '01' and P_TCDEMPRESA
    // empty, only company 01 matches; with P_TCDEMPRESA = 'T' the second half of the OR is true
    // for every row and the code no longer matters.
    qryEmpresa = query(this, "qryEmpresa",
                       {QStringLiteral("SELECT CDEMPRESA, NMEMPRESA"), QStringLiteral("  FROM EMPRESA"),
                        QStringLiteral(" WHERE ((CDEMPRESA = :P_CDEMPRESA) OR (:P_TCDEMPRESA = 'T'))"),
                        QStringLiteral("ORDER BY CDEMPRESA ")});
    qryEmpresaCDEMPRESA = field<data::TADOIBStringField>(this, qryEmpresa, "qryEmpresaCDEMPRESA", "CDEMPRESA",
                                                         QStringLiteral("Código"), 0, 2);
    qryEmpresaNMEMPRESA = field<data::TADOIBStringField>(this, qryEmpresa, "qryEmpresaNMEMPRESA", "NMEMPRESA",
                                                         QStringLiteral("Nome"), 0, 40);
    dtsEmpresa->DataSet = qryEmpresa->Query();
    qryEmpresa->DataSource = dtsEmpresa;

    dtsIndiceFin = new data::TDataSource(this, QStringLiteral("dtsIndiceFin"));
    // The short name has a separate switch, P_TINDICE, whereas P_TPINDICE is both value and
    // switch: '1' keeps the rows of type 1, 'T' keeps all types. IDPERVALOR is fixed to '2' in
    // both cases. One short name can match several rows, which the ordering then sorts by type and
    // code.
    adqIndiceFin =
        query(this, "adqIndiceFin",
              {QStringLiteral("SELECT"), QStringLiteral(" CDINDICE, CDTPINDICE, IDPERVALOR, "),
               QStringLiteral(" SGINDICE,  NMINDICE AS INDICE"), QStringLiteral("FROM INDICE"),
               QStringLiteral("WHERE ((SGINDICE =  :P_INDICE) OR (:P_TINDICE = 'T') )"),
               QStringLiteral("AND ((CDTPINDICE = :P_TPINDICE) OR (:P_TPINDICE = 'T'))"),
               QStringLiteral("AND (IDPERVALOR = '2') "), QStringLiteral("ORDER BY SGINDICE, CDTPINDICE, CDINDICE")});
    adqIndiceFinSGINDICE =
        field<data::TADOIBStringField>(this, adqIndiceFin, "adqIndiceFinSGINDICE", "SGINDICE", QStringLiteral("Sigla"));
    // Bound to the alias INDICE that the SELECT gives to NMINDICE; renaming the alias without
    // changing this column name would break the binding.
    adqIndiceFinINDICE =
        field<data::TADOIBStringField>(this, adqIndiceFin, "adqIndiceFinINDICE", "INDICE", QStringLiteral("Nome"));
    adqIndiceFinCDTPINDICE = field<data::TADOIBStringField>(this, adqIndiceFin, "adqIndiceFinCDTPINDICE", "CDTPINDICE",
                                                            QStringLiteral("Tipo do índice"));
    // Lets the handler replace the text shown for the index type through the Text reference. The
    // stored code is what the SQL compares, so conditions on CDTPINDICE keep working with codes
    // such as '1' and '2'.
    adqIndiceFinCDTPINDICE->OnGetText = [this](data::TField* Sender, QString& Text, bool DisplayText) {
        adqIndiceFinCDTPINDICEGetText(Sender, Text, DisplayText);
    };
    adqIndiceFinCDINDICE = field<data::TADOIBStringField>(this, adqIndiceFin, "adqIndiceFinCDINDICE", "CDINDICE");
    // Hidden from the user, yet still part of the row: it is the code that identifies an index in
    // MOVINDICE, where the short name does not occur.
    adqIndiceFinCDINDICE->SetVisible(false);
    dtsIndiceFin->DataSet = adqIndiceFin->Query();
    adqIndiceFin->DataSource = dtsIndiceFin;

    // Finds the value of a type '1' index on exactly one date. There is no fallback to a
    // neighbouring date, so a day without an entry gives an empty result. No data source is
    // attached to this query or the next.
    adqIndFin =
        query(this, "adqIndFin",
              {QStringLiteral("SELECT"),
               QStringLiteral("  MV.CDTPINDICE, MV.IDPERVALOR, MV.CDINDICE, MV.DTREFIND , MV.VRINDICE,"),
               QStringLiteral("  IND.SGINDICE"), QStringLiteral("FROM"), QStringLiteral("  MOVINDICE MV , INDICE IND"),
               QStringLiteral("WHERE"), QStringLiteral("  (MV.CDTPINDICE = '1') AND"),
               QStringLiteral("  (MV.IDPERVALOR = '2') AND"), QStringLiteral("  (MV.CDINDICE   = :P_CDINDICE) AND"),
               QStringLiteral("  (MV.CDINDICE = IND.CDINDICE) AND"), QStringLiteral("  (MV.DTREFIND = :P_DATAAQUIBEM)"),
               QStringLiteral("ORDER BY"), QStringLiteral("  MV.DTREFIND")});
    adqIndFinVRINDICE = field<data::TADOIBFloatField>(this, adqIndFin, "adqIndFinVRINDICE", "VRINDICE");
    adqIndFinSGINDICE = field<data::TADOIBStringField>(this, adqIndFin, "adqIndFinSGINDICE", "SGINDICE");

    // The counterpart for type '2' indexes, searching a date range instead of one day. BETWEEN
    // includes both ends: 1 March to 31 March also returns entries dated on those two days. If the
    // first date is later than the second, no row matches.
    adqIndFinMes =
        query(this, "adqIndFinMes",
              {QStringLiteral("SELECT"),
               QStringLiteral("  MV.CDTPINDICE, MV.IDPERVALOR, MV.CDINDICE, MV.DTREFIND , MV.VRINDICE,"),
               QStringLiteral("  IND.SGINDICE"), QStringLiteral("FROM"), QStringLiteral("  MOVINDICE MV, INDICE IND"),
               QStringLiteral("WHERE"), QStringLiteral("  (MV.CDTPINDICE = '2') AND"),
               QStringLiteral("  (MV.IDPERVALOR = '2') AND"), QStringLiteral("  (MV.CDINDICE   = :P_CDINDICE) AND"),
               QStringLiteral("  (MV.CDINDICE   =  IND.CDINDICE) AND"),
               QStringLiteral("  (MV.DTREFIND BETWEEN :P_DATAAQUIBEM1 AND :P_DATAAQUIBEM2)"),
               QStringLiteral("ORDER BY"), QStringLiteral("  MV.DTREFIND")});
    adqIndFinMesSGINDICE = field<data::TADOIBStringField>(this, adqIndFinMes, "adqIndFinMesSGINDICE", "SGINDICE");
    adqIndFinMesVRINDICE = field<data::TADOIBFloatField>(this, adqIndFinMes, "adqIndFinMesVRINDICE", "VRINDICE");

    // Lists the branches of one company. Unlike qryEmpresa there is no 'T' switch, so P_CDEMPRESA
    // must hold a company code; a null matches nothing, as comparing with null is not true in SQL.
    // The asset and asset group queries below have the same condition.
    qryFilial = query(this, "qryFilial",
                      {QStringLiteral("SELECT CDFILIAL, NMFILIAL"), QStringLiteral("  FROM FILIAL"),
                       QStringLiteral("  WHERE CDEMPRESA = :P_CDEMPRESA"), QStringLiteral(" ORDER BY CDFILIAL")});
    qryFilialCDFILIAL = field<data::TADOIBStringField>(this, qryFilial, "qryFilialCDFILIAL", "CDFILIAL",
                                                       QStringLiteral("Código"), 8, 8);
    qryFilialNMFILIAL =
        field<data::TADOIBStringField>(this, qryFilial, "qryFilialNMFILIAL", "NMFILIAL", QStringLiteral("Nome"), 0, 30);
    dtsFilial = source(this, "dtsFilial", qryFilial);

    // Sorted by asset name, while the branch, group and cost centre lists are sorted by code.
    qryCdPatr = query(this, "qryCdPatr",
                      {QStringLiteral("SELECT CDPATRIBEMATIVO, NMBEMATIVO "), QStringLiteral("FROM  BEMATIVO"),
                       QStringLiteral("WHERE CDEMPRESA = :P_CDEMPRESA "), QStringLiteral("ORDER BY NMBEMATIVO")});
    qryCdPatrCDPATRIBEMATIVO = field<data::TADOIBStringField>(this, qryCdPatr, "qryCdPatrCDPATRIBEMATIVO",
                                                              "CDPATRIBEMATIVO", QStringLiteral("Cód.Patrimônio"));
    qryCdPatrNMBEMATIVO = field<data::TADOIBStringField>(this, qryCdPatr, "qryCdPatrNMBEMATIVO", "NMBEMATIVO",
                                                         QStringLiteral("Nome"), 50, 50);
    dtsCdPatr = source(this, "dtsCdPatr", qryCdPatr);

    qryGrBem = query(this, "qryGrBem",
                     {QStringLiteral("SELECT CDGRUPOBEM, NMGRUPOBEM"), QStringLiteral("  FROM GRUPOBEM"),
                      QStringLiteral(" WHERE :P_CDEMPRESA = CDEMPRESA"), QStringLiteral(" ORDER BY CDGRUPOBEM")});
    qryGrBemCDGRUPOBEM = field<data::TADOIBStringField>(this, qryGrBem, "qryGrBemCDGRUPOBEM", "CDGRUPOBEM",
                                                        QStringLiteral("Código"), 8, 6);
    qryGrBemNMGRUPOBEM = field<data::TADOIBStringField>(this, qryGrBem, "qryGrBemNMGRUPOBEM", "NMGRUPOBEM",
                                                        QStringLiteral("Nome"), 0, 50);
    dtsGrBem = source(this, "dtsGrBem", qryGrBem);

    // Takes no company parameter, so the cost centres offered are the same whichever company is
    // entered.
    qryCentCust = query(this, "qryCentCust",
                        {QStringLiteral("SELECT CDCENTCUST, NMCENTCUST"), QStringLiteral("  FROM CENTCUST"),
                         QStringLiteral(" ORDER BY CDCENTCUST")});
    qryCentCustCDCENTCUST = field<data::TADOIBStringField>(this, qryCentCust, "qryCentCustCDCENTCUST", "CDCENTCUST",
                                                           QStringLiteral("Código"), 5, 4);
    qryCentCustNMCENTCUST = field<data::TADOIBStringField>(this, qryCentCust, "qryCentCustNMCENTCUST", "NMCENTCUST",
                                                           QStringLiteral("Nome"), 0, 40);
    dtsCentCust = source(this, "dtsCentCust", qryCentCust);
}

// Creates the controls inside the inherited group box and attaches their handlers. The event
// lambdas capture this by value, because they outlive the method; a reference to a local here
// would dangle by the time an event arrives.
void TfrmDeprContBem::buildDesign()
{
    QWidget* g = grbDadosRel;

    const vcl::TFont caption = captionFont();
    // Passing the address of a local font is fine, as label() applies it before returning.
    lblEmpresa = place(label(g, "lblEmpresa", QStringLiteral("Empresa"), &caption), 9, 53, 49, 13);
    edtCdEmpresa = place(new vcl::TEdit(g, QStringLiteral("edtCdEmpresa")), 66, 49, 36, 21, 1);
    // Two characters, matching the size of 2 given to the CDEMPRESA field.
    edtCdEmpresa->SetMaxLength(2);
    vcl::SetColor(edtCdEmpresa, vcl::clInfoBk);
    edtCdEmpresa->OnChange = [this](vcl::TObject* s) { edtCdEmpresaChange(s); };
    edtCdEmpresa->OnExit = [this](vcl::TObject* s) { edtCdEmpresaExit(s); };
    // The key is handed over by reference, so the handler can change it before the edit receives
    // it.
    edtCdEmpresa->OnKeyPress = [this](vcl::TObject* s, QChar& k) { edtCdEmpresaKeyPress(s, k); };
    btpEmpresa =
        place(lookupButton(g, "btpEmpresa", edtCdEmpresa, dtsEmpresa, QStringLiteral("Não há empresa cadastrada.")),
              106, 49, 21, 21);
    btpEmpresa->Title = QStringLiteral("Empresa");
    btpEmpresa->OnBeforePesq = [this](vcl::TObject* s, bool& c) { btpEmpresaBeforePesq(s, c); };
    btpEmpresa->OnAfterPesq = [this](vcl::TObject* s) { btpEmpresaAfterPesq(s); };
    edtNmEmpresa = place(new vcl::TEdit(g, QStringLiteral("edtNmEmpresa")), 131, 49, 432, 21, 3);
    // Disabled, so the name cannot be typed; the code next to it is the input.
    edtNmEmpresa->setEnabled(false);
    vcl::SetColor(edtNmEmpresa, vcl::clBtnFace);
    vcl::ApplyFont(edtNmEmpresa, displayFont());

    lblIndFin = place(label(g, "lblIndFin", QStringLiteral("Índice Financeiro"), &caption), 9, 91, 99, 13);
    edtSgIndice = place(new vcl::TEdit(g, QStringLiteral("edtSgIndice")), 112, 84, 40, 21, 4);
    edtSgIndice->SetMaxLength(5);
    edtSgIndice->OnChange = [this](vcl::TObject* s) { edtSgIndiceChange(s); };
    edtSgIndice->OnExit = [this](vcl::TObject* s) { edtSgIndiceExit(s); };
    btpIndFin = place(
        lookupButton(g, "btpIndFin", edtSgIndice, dtsIndiceFin, QStringLiteral("Não há índice Financeiro Cadastrado")),
        157, 84, 21, 21);
    btpIndFin->Title = QStringLiteral("Índice Financeiro");
    btpIndFin->OnBeforePesq = [this](vcl::TObject* s, bool& c) { btpIndFinBeforePesq(s, c); };
    btpIndFin->OnAfterPesq = [this](vcl::TObject* s) { btpIndFinAfterPesq(s); };
    edtNmIndice = place(new vcl::TEdit(g, QStringLiteral("edtNmIndice")), 184, 84, 162, 21, 6);
    edtNmIndice->setEnabled(false);
    vcl::SetColor(edtNmIndice, vcl::clBtnFace);
    vcl::ApplyFont(edtNmIndice, displayFont());

    grbPeriodo = place(new vcl::TGroupBox(g, QStringLiteral("grbPeriodo")), 9, 117, 144, 79, 7);
    grbPeriodo->SetCaption(QStringLiteral("Período"));
    vcl::ApplyFont(grbPeriodo, captionFont());
    Label1 = place(label(grbPeriodo, "Label1", QStringLiteral("De")), 6, 30, 17, 13);
    Label2 = place(label(grbPeriodo, "Label2", QStringLiteral("Até")), 7, 57, 20, 13);
    DepPeriodoDe = place(dateEdit(grbPeriodo, "DepPeriodoDe"), 29, 22, 109, 21, 0);
    DepPeriodoDe->SetColor(vcl::clInfoBk);
    DepPeriodoDe->OnExit = [this](vcl::TObject* s) { DepPeriodoDeExit(s); };
    DepPeriodoAte = place(dateEdit(grbPeriodo, "DepPeriodoAte"), 29, 50, 109, 21, 1);
    DepPeriodoAte->SetColor(vcl::clInfoBk);
    DepPeriodoAte->OnExit = [this](vcl::TObject* s) { DepPeriodoAteExit(s); };

    auto selector = [&](const char* box, const QString& caption, int left, int top, int width, int height, int tabOrder,
                        const char* todos, const char* lista, const char* button, data::TDataSource* source,
                        const QString& emptyError, vcl::TGroupBox*& groupOut, vcl::TRadioButton*& todosOut,
                        vcl::TRadioButton*& listaOut, comp::TBtnPesquisa*& buttonOut) {
        groupOut = place(new vcl::TGroupBox(g, QString::fromLatin1(box)), left, top, width, height, tabOrder);
        groupOut->SetCaption(caption);
        vcl::ApplyFont(groupOut, captionFont());
        // Both radio buttons of a selector have that selector's own group box as parent, which
        // keeps the choice in one filter independent of the other three.
        todosOut = place(new vcl::TRadioButton(groupOut, QString::fromLatin1(todos)), 9, 24, 62, 17, 0);
        todosOut->setText(QStringLiteral("Todos"));
        listaOut = place(new vcl::TRadioButton(groupOut, QString::fromLatin1(lista)), 8, 48, 52, 17, 1);
        listaOut->setText(QStringLiteral("Lista"));
        // The list radio button is the associate, so it has to be created before the lookup
        // button.
        buttonOut = place(lookupButton(groupOut, button, listaOut, source, emptyError), 73, 44, 21, 21);
        buttonOut->setEnabled(false);
    };
    // The first row of groups fills the width up to 563, where the company name field also ends
    // (131 + 432): this box spans 156 to 289, the next 293 to 426, the last 430 to 563. The second
    // row ends at 201 + 79 = 280, within the 289 height of the surrounding box.
    selector("grpGrupoBem", QStringLiteral("Grupo de Bem"), 156, 117, 133, 79, 8, "rbtTodGrB", "rbtLisGrB", "btpGrB",
             dtsGrBem, QStringLiteral("Não há Grupo de Bem cadastrado."), grpGrupoBem, rbtTodGrB, rbtLisGrB, btpGrB);
    selector("grbBem", QStringLiteral("Bem"), 293, 117, 133, 78, 9, "rbtTodBem", "rbtLisBem", "btpBem", dtsCdPatr,
             QStringLiteral("Não há Bens cadastrados."), grbBem, rbtTodBem, rbtLisBem, btpBem);
    selector("grbFilial", QStringLiteral("Filial"), 430, 117, 133, 78, 10, "rbtTodFil", "rbtLisFil", "btpFilial",
             dtsFilial, QStringLiteral("Não há Filial cadastrada."), grbFilial, rbtTodFil, rbtLisFil, btpFilial);
    selector("grbCentCust", QStringLiteral("Centro de Custo"), 9, 201, 133, 79, 11, "rbtTodCenC", "rbtLisCenC",
             "btpCenC", dtsCentCust, QStringLiteral("Não há Centro de Custo cadastrado."), grbCentCust, rbtTodCenC,
             rbtLisCenC, btpCenC);
    // Attached after the selector calls, since each control has its own handler method. This still
    // precedes FormCreate, so the handlers are in place when it selects the radio buttons.
    rbtTodGrB->OnClick = [this](vcl::TObject* s) { rbtTodGrBClick(s); };
    rbtLisGrB->OnClick = [this](vcl::TObject* s) { rbtLisGrBClick(s); };
    btpGrB->OnClick = [this](vcl::TObject* s) { btpGrBClick(s); };
    rbtTodBem->OnClick = [this](vcl::TObject* s) { rbtTodBemClick(s); };
    rbtLisBem->OnClick = [this](vcl::TObject* s) { rbtLisBemClick(s); };
    btpBem->OnClick = [this](vcl::TObject* s) { btpBemClick(s); };
    rbtTodFil->OnClick = [this](vcl::TObject* s) { rbtTodFilClick(s); };
    rbtLisFil->OnClick = [this](vcl::TObject* s) { rbtLisFilClick(s); };
    btpFilial->OnClick = [this](vcl::TObject* s) { btpFilialClick(s); };
    rbtTodCenC->OnClick = [this](vcl::TObject* s) { rbtTodCenCClick(s); };
    rbtLisCenC->OnClick = [this](vcl::TObject* s) { rbtLisCenCClick(s); };
    btpCenC->OnClick = [this](vcl::TObject* s) { btpCenCClick(s); };

    grbDtAquisic = place(new vcl::TGroupBox(g, QStringLiteral("grbDtAquisic")), 145, 201, 144, 78, 12);
    grbDtAquisic->SetCaption(QStringLiteral("Data de Aquisição"));
    vcl::ApplyFont(grbDtAquisic, captionFont());
    Label3 = place(label(grbDtAquisic, "Label3", QStringLiteral("De")), 6, 29, 17, 13);
    Label4 = place(label(grbDtAquisic, "Label4", QStringLiteral("Até")), 7, 56, 20, 13);
    DepDtAquiDe = place(dateEdit(grbDtAquisic, "DepDtAquiDe"), 29, 21, 109, 21, 0);
    DepDtAquiDe->OnExit = [this](vcl::TObject* s) { DepDtAquiDeExit(s); };
    DepDtAquiAte = place(dateEdit(grbDtAquisic, "DepDtAquiAte"), 29, 49, 109, 21, 1);
    DepDtAquiAte->OnExit = [this](vcl::TObject* s) { DepDtAquiAteExit(s); };

    // Separates the company row, which ends at 49 + 21 = 70, from the index row, which starts at
    // 84; it spans the full form width of 574.
    Bevel1 = place(new vcl::TBevel(g, QStringLiteral("Bevel1")), 0, 76, 574, 2);
}

void TfrmDeprContBem::FormCreate(vcl::TObject* Sender)
{
    // The base set-up goes first, so that the values below are the ones that remain if both touch
    // the same control.
    report::TfrmDadosGerRel::FormCreate(Sender);
    DepPeriodoDe->SetDate(QDateTime::currentDateTime());
    DepPeriodoAte->SetDate(QDateTime::currentDateTime());
    // Cleared through the text, not given a date, so the acquisition range begins empty while the
    // period begins filled.
    DepDtAquiDe->SetText(QString());
    DepDtAquiAte->SetText(QString());
    rbtTodGrB->SetChecked(true);
    rbtTodBem->SetChecked(true);
    rbtTodFil->SetChecked(true);
    rbtTodCenC->SetChecked(true);
}
