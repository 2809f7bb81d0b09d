// The TPO profiles on a transparent canvas over the chart's plot, with the
// right-click menu that merges, splits, copies and plots a profile's levels.

import { useEffect, useMemo, useRef, useState, type CSSProperties, type ReactNode } from "react";
import { createPortal } from "react-dom";
import type { TpoSession } from "./compute";
import { drawTpoFrame, hitProfile, prepareTpoProfiles, priceText, resolveTpoColors, type HitBox, type Range, type ThemeColorRecord } from "./overlayModel";

export type TpoContextAction = "expand" | "merge-right" | "merge-left" | "plot-ray" | "reset";

export interface TpoOverlayProps {
  profiles: TpoSession[];
  settings: Record<string, unknown>;
  yRange: Range;
  xRange: Range;
  width: number;
  height: number;
  dataEndX?: number;
  plotLeft?: number;
  plotTop?: number;
  themeColors?: ThemeColorRecord;
  onContextAction?: (action: TpoContextAction, profileIndex: number, price?: number) => void;
}

type Page = "main" | "prices" | "poc" | "vah" | "val";
interface MenuState {
  x: number;
  y: number;
  start: number;
  page: Page;
}

export function TpoOverlay(p: TpoOverlayProps) {
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const boxes = useRef<HitBox[]>([]);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const { profiles, settings, themeColors } = p;
  const colors = useMemo(() => resolveTpoColors(settings, themeColors), [settings, themeColors]);
  const prepared = useMemo(() => prepareTpoProfiles(profiles, settings, colors), [profiles, settings, colors]);
  const plotLeft = p.plotLeft ?? 0;
  const plotTop = p.plotTop ?? 0;
  const enabled = settings.enabled === true;
  const latest = useRef(profiles);
  latest.current = profiles;

  // one frame per change of the inputs, on the next animation frame
  useEffect(() => {
    const frame = requestAnimationFrame(() => {
      const el = canvas.current;
      const ctx = el?.getContext("2d");
      if (!el || !ctx) return;
      const dpr = window.devicePixelRatio || 1;
      const cssW = Math.max(1, plotLeft + p.width);
      const cssH = Math.max(1, plotTop + p.height);
      const bw = Math.round(cssW * dpr);
      const bh = Math.round(cssH * dpr);
      if (el.width !== bw || el.height !== bh) {
        el.width = bw;
        el.height = bh;
      }
      el.style.width = `${Math.round(cssW)}px`;
      el.style.height = `${Math.round(cssH)}px`;
      ctx.setTransform(dpr, 0, 0, dpr, 0, 0);
      ctx.clearRect(0, 0, cssW, cssH);
      boxes.current = enabled
        ? drawTpoFrame(ctx, prepared, settings, colors, { xRange: p.xRange, yRange: p.yRange, width: p.width, height: p.height, plotLeft, plotTop, dataEndX: p.dataEndX })
        : [];
      // where the profiles lie, for tools that drive the menu from outside (tests, diagnostics)
      const shown = latest.current;
      el.dataset.boxes = JSON.stringify(boxes.current.map((b) => [Math.round(b.left), Math.round(b.top), Math.round(b.right), Math.round(b.bottom), shown[b.index]?.sessionStartX]));
    });
    return () => cancelAnimationFrame(frame);
  }, [prepared, settings, colors, enabled, p.xRange, p.yRange, p.width, p.height, plotLeft, plotTop, p.dataEndX]);

  // the context menu opens from a right click on a drawn profile
  useEffect(() => {
    const parent = canvas.current?.parentElement;
    if (!parent) return;
    const onMenu = (e: MouseEvent) => {
      const r = parent.getBoundingClientRect();
      const hit = hitProfile(boxes.current, e.clientX - r.left, e.clientY - r.top);
      if (!hit) return;
      const profile = latest.current[hit.index];
      if (!profile) return;
      e.preventDefault();
      setMenu({ x: e.clientX, y: e.clientY, start: profile.sessionStartX, page: "main" });
    };
    parent.addEventListener("contextmenu", onMenu);
    return () => parent.removeEventListener("contextmenu", onMenu);
  }, []);
  return (
    <>
      <canvas
        ref={canvas}
        className="tpo-overlay"
        data-tpo-profiles={enabled ? profiles.length : 0}
        style={{ position: "absolute", left: 0, top: 0, pointerEvents: "none", zIndex: 2 }}
      />
      {menu && <TpoMenu menu={menu} profiles={profiles} onPage={(page) => setMenu({ ...menu, page })} onClose={() => setMenu(null)} onAction={p.onContextAction} />}
    </>
  );
}

const LEVELS = { poc: "POC", vah: "VAH", val: "VAL" } as const;

function TpoMenu({ menu, profiles, onPage, onClose, onAction }: {
  menu: MenuState;
  profiles: TpoSession[];
  onPage: (page: Page) => void;
  onClose: () => void;
  onAction?: TpoOverlayProps["onContextAction"];
}) {
  const box = useRef<HTMLDivElement | null>(null);
  useEffect(() => {
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    document.addEventListener("mousedown", onDown, true);
    return () => document.removeEventListener("mousedown", onDown, true);
  }, [onClose]);
  const index = profiles.findIndex((s) => s.sessionStartX === menu.start);
  const profile = profiles[index];
  const act = (action: TpoContextAction, price?: number) => {
    if (index >= 0) onAction?.(action, index, price);
    onClose();
  };
  const style: CSSProperties = {
    position: "fixed",
    left: menu.x,
    top: menu.y,
    zIndex: 100000,
    minWidth: 180,
    background: "var(--surface-elevated, #1f2430)",
    color: "var(--text, #e8e8ed)",
    border: "1px solid var(--border, rgba(255,255,255,0.12))",
    borderRadius: 6,
    padding: "4px 0",
    fontSize: 12,
    boxShadow: "0 8px 24px rgba(0,0,0,0.4)",
  };
  let body: ReactNode = null;
  if (!profile) body = null;
  else if (menu.page === "main") {
    const merged = (profile.mergedSessionStarts?.length ?? 0) >= 2;
    body = (
      <>
        <Item enabled={merged} title={merged ? undefined : "Только для объединённого профиля"} onClick={() => act("expand")}>Expand</Item>
        <Item enabled={index + 1 < profiles.length} title={index + 1 < profiles.length ? undefined : "Нет профиля справа"} onClick={() => act("merge-right")}>Merge right →|</Item>
        <Item enabled={index > 0} title={index > 0 ? undefined : "Нет профиля слева"} onClick={() => act("merge-left")}>|← Merge left</Item>
        <Item onClick={() => onPage("prices")} more>Prices</Item>
        <Separator />
        <Item onClick={() => act("reset")}>Reset chart</Item>
      </>
    );
  } else if (menu.page === "prices") {
    body = (
      <>
        <Item onClick={() => onPage("main")}>◀ Back</Item>
        <Separator />
        {(["poc", "vah", "val"] as const).map((k) => (
          <Item key={k} onClick={() => onPage(k)} more>{LEVELS[k]}</Item>
        ))}
      </>
    );
  } else {
    const price = profile[menu.page];
    const text = priceText(price);
    body = (
      <>
        <Item onClick={() => onPage("prices")}>◀ {LEVELS[menu.page]}</Item>
        <Separator />
        <Item onClick={() => act("plot-ray", price)}>Plot ray</Item>
        <Item
          onClick={() => {
            try {
              void navigator.clipboard?.writeText(text).catch(() => {});
            } catch {
              // a refused clipboard changes nothing
            }
            onClose();
          }}
        >
          Copy {text}
        </Item>
      </>
    );
  }
  return createPortal(
    <div ref={box} className="tpo-context-menu" role="menu" style={style} onContextMenu={(e) => e.preventDefault()}>
      {body}
    </div>,
    document.body,
  );
}

function Separator() {
  return <div style={{ height: 1, margin: "4px 0", background: "var(--border, rgba(255,255,255,0.12))" }} />;
}

function Item({ children, onClick, enabled = true, title, more }: { children: ReactNode; onClick: () => void; enabled?: boolean; title?: string; more?: boolean }) {
  const [hover, setHover] = useState(false);
  return (
    <div
      role="menuitem"
      aria-disabled={!enabled}
      title={title}
      className="tpo-menu-item"
      style={{
        display: "flex",
        justifyContent: "space-between",
        padding: "5px 12px",
        cursor: enabled ? "pointer" : "not-allowed",
        opacity: enabled ? 1 : 0.5,
        background: hover && enabled ? "rgba(255,255,255,0.08)" : undefined,
        userSelect: "none",
      }}
      onMouseEnter={() => setHover(true)}
      onMouseLeave={() => setHover(false)}
      onClick={() => enabled && onClick()}
    >
      <span>{children}</span>
      {more && <span>▶</span>}
    </div>
  );
}
