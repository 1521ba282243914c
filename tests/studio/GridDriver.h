#pragma once
// Drives the property frame's grid as a user does: finds a row by name, posts a value as a committed cell
// editor does, clicks the ellipsis button painted in a value cell.
#include <string>

#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include "studio/GridNavigator.h"
#include "studio/ItemPropertyFrm.h"
#include "studio/ParameterTableModel.h"
#include "studio/ValueDelegate.h"

namespace ovalon::testing {

struct TGridDriver {
    TItemPropertyFrm& Frame;

    TParameterTableModel& Table() const { return *Frame.ClientDataSet; }
    int RowOf(const std::string& name) const {
        for (int r = 0; r < Table().RecordCount(); ++r)
            if (Table().Row(r).Name == name) return r;
        ADD_FAILURE() << "no row " << name;
        return -1;
    }
    QModelIndex ValueCell(const std::string& name) const {
        return Frame.DataSource->mapFromSource(Table().index(RowOf(name), TParameterTableModel::ValueColumn));
    }
    QString Shown(const std::string& name) const { return ValueCell(name).data().toString(); }
    void Post(const std::string& name, const std::string& value) const {
        Frame.DataSource->setData(ValueCell(name), QString::fromStdString(value));
    }
    // Makes the named row current, then clicks the ellipsis button of its value cell.
    void ClickEllipsis(const std::string& name) const {
        const QModelIndex cell = ValueCell(name);
        Frame.GridView->setCurrentIndex(cell.siblingAtColumn(TParameterTableModel::NameColumn));
        ASSERT_EQ(Table().CurrentRow(), RowOf(name));
        const QRect button = TValueDelegate::ButtonRect(Frame.GridView->visualRect(cell));
        QTest::mouseClick(Frame.GridView->viewport(), Qt::LeftButton, {}, button.center());
    }
};

}   // namespace ovalon::testing
