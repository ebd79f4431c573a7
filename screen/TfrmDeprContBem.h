// TfrmDeprContBem, the accounting depreciation report screen ("Relatório Depreciação Contábil de
// Bem"): its controls, data components and handlers. The design is built in TfrmDeprContBem.cpp;
// the handlers live in one file per field group (empresa.cpp, indice.cpp, selecao.cpp, datas.cpp)
// and the report parameter binding in report/binding.cpp.
#pragma once

#include "host/comp/btnpesquisa.h"
#include "host/comp/dateedit.h"
#include "host/comp/filtersets.h"
#include "host/comp/messages.h"
#include "host/data/dataset.h"
#include "host/report/basescreen.h"
#include "host/vcl/controls.h"

#include <QHash>

class TfrmDeprContBem final : public report::TfrmDadosGerRel {
public:
    explicit TfrmDeprContBem(vcl::TApplication* Owner);

    // The 35 controls, in the order of the design.
    vcl::TLabel* lblEmpresa;
    vcl::TEdit* edtCdEmpresa;
    comp::TBtnPesquisa* btpEmpresa;
    vcl::TEdit* edtNmEmpresa;
    vcl::TLabel* lblIndFin;
    vcl::TEdit* edtSgIndice;
    comp::TBtnPesquisa* btpIndFin;
    vcl::TEdit* edtNmIndice;
    vcl::TGroupBox* grbPeriodo;
    vcl::TLabel* Label1;
    vcl::TLabel* Label2;
    comp::TDateEditPlus* DepPeriodoDe;
    comp::TDateEditPlus* DepPeriodoAte;
    vcl::TGroupBox* grpGrupoBem;
    vcl::TRadioButton* rbtTodGrB;
    vcl::TRadioButton* rbtLisGrB;
    comp::TBtnPesquisa* btpGrB;
    vcl::TGroupBox* grbBem;
    vcl::TRadioButton* rbtTodBem;
    vcl::TRadioButton* rbtLisBem;
    comp::TBtnPesquisa* btpBem;
    vcl::TGroupBox* grbFilial;
    vcl::TRadioButton* rbtTodFil;
    vcl::TRadioButton* rbtLisFil;
    comp::TBtnPesquisa* btpFilial;
    vcl::TGroupBox* grbCentCust;
    vcl::TRadioButton* rbtTodCenC;
    vcl::TRadioButton* rbtLisCenC;
    comp::TBtnPesquisa* btpCenC;
    vcl::TGroupBox* grbDtAquisic;
    vcl::TLabel* Label3;
    vcl::TLabel* Label4;
    comp::TDateEditPlus* DepDtAquiDe;
    comp::TDateEditPlus* DepDtAquiAte;
    vcl::TBevel* Bevel1;

    // Data sources and queries, each query followed by its fields.
    data::TDataSource* dtsEmpresa;
    data::TADOIBQuery* qryEmpresa;
    data::TADOIBStringField* qryEmpresaCDEMPRESA;
    data::TADOIBStringField* qryEmpresaNMEMPRESA;
    data::TDataSource* dtsIndiceFin;
    data::TADOIBQuery* adqIndiceFin;
    data::TADOIBStringField* adqIndiceFinSGINDICE;
    data::TADOIBStringField* adqIndiceFinINDICE;
    data::TADOIBStringField* adqIndiceFinCDTPINDICE;
    data::TADOIBStringField* adqIndiceFinCDINDICE;
    data::TADOIBQuery* adqIndFin;
    data::TADOIBFloatField* adqIndFinVRINDICE;
    data::TADOIBStringField* adqIndFinSGINDICE;
    data::TADOIBQuery* adqIndFinMes;
    data::TADOIBStringField* adqIndFinMesSGINDICE;
    data::TADOIBFloatField* adqIndFinMesVRINDICE;
    data::TADOIBQuery* qryFilial;
    data::TADOIBStringField* qryFilialCDFILIAL;
    data::TADOIBStringField* qryFilialNMFILIAL;
    data::TDataSource* dtsFilial;
    data::TADOIBQuery* qryCdPatr;
    data::TADOIBStringField* qryCdPatrCDPATRIBEMATIVO;
    data::TADOIBStringField* qryCdPatrNMBEMATIVO;
    data::TDataSource* dtsCdPatr;
    data::TADOIBQuery* qryGrBem;
    data::TADOIBStringField* qryGrBemCDGRUPOBEM;
    data::TADOIBStringField* qryGrBemNMGRUPOBEM;
    data::TDataSource* dtsGrBem;
    data::TADOIBQuery* qryCentCust;
    data::TADOIBStringField* qryCentCustCDCENTCUST;
    data::TADOIBStringField* qryCentCustNMCENTCUST;
    data::TDataSource* dtsCentCust;

    // Creation.
    void FormCreate(vcl::TObject* Sender);
    // Company field.
    void edtCdEmpresaChange(vcl::TObject* Sender);
    void edtCdEmpresaExit(vcl::TObject* Sender);
    void edtCdEmpresaKeyPress(vcl::TObject* Sender, QChar& Key);
    void btpEmpresaBeforePesq(vcl::TObject* Sender, bool& Continue);
    void btpEmpresaAfterPesq(vcl::TObject* Sender);
    void Vd_Empresa(bool ShowErrorIfEmpty);
    // Financial index field.
    void edtSgIndiceChange(vcl::TObject* Sender);
    void edtSgIndiceExit(vcl::TObject* Sender);
    void btpIndFinBeforePesq(vcl::TObject* Sender, bool& Continue);
    void btpIndFinAfterPesq(vcl::TObject* Sender);
    void adqIndiceFinCDTPINDICEGetText(data::TField* Sender, QString& Text, bool DisplayText);
    void carrega_Indice();
    // Selection filters.
    void rbtTodGrBClick(vcl::TObject* Sender);
    void rbtLisGrBClick(vcl::TObject* Sender);
    void rbtTodBemClick(vcl::TObject* Sender);
    void rbtLisBemClick(vcl::TObject* Sender);
    void rbtTodFilClick(vcl::TObject* Sender);
    void rbtLisFilClick(vcl::TObject* Sender);
    void rbtTodCenCClick(vcl::TObject* Sender);
    void rbtLisCenCClick(vcl::TObject* Sender);
    void btpGrBClick(vcl::TObject* Sender);
    void btpBemClick(vcl::TObject* Sender);
    void btpFilialClick(vcl::TObject* Sender);
    void btpCenCClick(vcl::TObject* Sender);
    void Valida_Campos_ST();
    // Date ranges.
    void DepPeriodoDeExit(vcl::TObject* Sender);
    void DepPeriodoAteExit(vcl::TObject* Sender);
    void DepDtAquiDeExit(vcl::TObject* Sender);
    void DepDtAquiAteExit(vcl::TObject* Sender);
    void Vd_Datas();
    void Vd_Data_Aquisic();
    // Report parameter binding.
    void rpddPadraoBeforeGetQueryParams(data::TParams& Params, bool& Continue);

    // Saved filter sets ("variantes", screen/variantes.h names their fields). The menu panel's
    // button offers loading, saving, renaming and deleting them; every report that ran keeps its
    // values as "Últimos valores".
    QToolButton* btnVariantes;
    comp::FilterSetStore Variantes() const;
    // The values of every filter as the screen holds them.
    comp::FilterValues ValoresFiltros() const;
    // Writes the values into the fields and the lists, then checks the company, the index and the
    // dates as leaving them does; the first failure reports the field's own message (vcl::EAbort)
    // and leaves the values in place. A list that is no list string changes nothing
    // (vcl::Exception).
    void AplicaValoresFiltros(const comp::FilterValues& values);
    void SalvarVariante(const QString& name);
    void CarregarVariante(const QString& name);

private:
    // A selector, for the count of its list's keys in the status bar.
    struct ListSelector {
        vcl::TRadioButton* todos;
        vcl::TRadioButton* lista;
        comp::TBtnPesquisa* button;
        const QString* list;
        const char* caption; // message key of the selector's name
    };
    QList<ListSelector> listSelectors() const;
    struct CountedList {
        QString list;
        QString text;
        bool valid = false;
    };
    mutable QHash<QByteArray, CountedList> countedLists_; // by the selector's message key
    void buildListCounts();
    void showListCount(const ListSelector& selector) const;
    void showListCountOf(const comp::TBtnPesquisa* button) const;
    void buildVariantesMenu();
    void buildDesign();
    void buildDataAccess();
    // What the eight radio handlers share: the selector's lookup button follows its radios.
    // After a load by short name that found several indexes: keeps the one last found or picked
    // when it is among them, else lets the user choose among them in the index lookup; the result
    // stands on the chosen row. Cancelling the choice puts the focus on the short name and
    // abandons the operation (vcl::EAbort, no message).
    void chooseAmongIndexes();
    static void selectorRadioClick(vcl::TRadioButton* todos, vcl::TRadioButton* lista, comp::TBtnPesquisa* button);
};
